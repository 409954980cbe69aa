// The host's tables against their documentation: docs/tokens.md shows the table of tokens, and
// docs/host.md and `{"cmd":"help"}` list the control API's commands.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control_api.h"
#include "launch.h"
#include "pilot_controls.h"
#include "tokens.h"

namespace host {
namespace {

// SOURCE_DIR gives the docs folder, so the tests read the checked-in documents whatever the
// working directory is.
std::string ReadDoc(const char* name) {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a section ("## Title" up to the next "## ").
std::vector<std::string> SectionLines(const std::string& doc, const std::string& title) {
    // Every "## " heading switches the state, on only for an exact title match, so heading lines
    // themselves are never returned.
    std::vector<std::string> lines;
    std::istringstream in(doc);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0)
            inside = line == "## " + title;
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

TEST(TokenTable, DocsShowTheTableRowForRow) {
    // Rows that do not match, such as the header and the separator, are skipped, so only data rows
    // are collected.
    const std::regex row(R"(^\| (\d+) \| `([a-z_]+)` \| (.+) \| (yes|no) \|$)");
    std::vector<TokenInfo> documented;
    std::vector<std::string> names, units;  // storage for the documented rows' texts
    // documented holds c_str pointers into these vectors' strings, so the vectors must not
    // reallocate; the reserve allows for up to 64 rows.
    names.reserve(64);
    units.reserve(64);
    for (const std::string& line : SectionLines(ReadDoc("tokens.md"), "The table of tokens")) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        names.push_back(m[2]);
        units.push_back(m[3]);
        documented.push_back({.token = static_cast<uint32_t>(std::stoul(m[1])),
                              .name = names.back().c_str(),
                              .unit = units.back().c_str(),
                              .bcd = m[4] == "yes"});
    }
    // Rows are compared by position, so the documented order must match kTokens' order as well as
    // its contents.
    ASSERT_EQ(documented.size(), std::size(kTokens)) << "rows in docs/tokens.md's table of tokens";
    for (size_t i = 0; i < documented.size(); ++i) {
        SCOPED_TRACE(kTokens[i].name);
        EXPECT_EQ(documented[i].token, kTokens[i].token);
        EXPECT_STREQ(documented[i].name, kTokens[i].name);
        EXPECT_STREQ(documented[i].unit, kTokens[i].unit);
        EXPECT_EQ(documented[i].bcd, kTokens[i].bcd);
    }
}

// The update rate is written once (kUpdatesPerSecond); the texts that give it in words agree.
TEST(UpdateRate, TheTickCounterAndTheDocsGiveTheConstantsRate) {
    // The tick counter's unit text must contain the constant written as "N per second", and
    // docs/host.md its sentence with the same number.
    const std::string rate = std::to_string(kUpdatesPerSecond);
    EXPECT_NE(std::string(FindToken(kTokenTickCounter)->unit).find(rate + " per second"),
              std::string::npos);
    EXPECT_NE(ReadDoc("host.md").find("The host runs " + rate + " updates a second"),
              std::string::npos);
}

// docs/simulation.md's table of controls shows kControls row for row: name, range, notches
// ("0, 1 or 2") and whether the control ends the demo.
TEST(ControlTable, DocsShowTheTableRowForRow) {
    // Any matching line anywhere in the document counts as a row. The third group is " to " for a
    // range, or ", N or " for a notched control written as "0, 1 or 2".
    const std::regex row(
        R"(^\| `([a-z]+)` \| (-?\d+)( to |, \d+ or )(-?\d+) \| .+ \| (yes|no) \|$)");
    std::istringstream doc(ReadDoc("simulation.md"));
    std::string line;
    size_t i = 0;
    while (std::getline(doc, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        // This stops the test before a surplus documented row would index past the end of
        // kControls.
        ASSERT_LT(i, std::size(kControls)) << line;
        const ControlInfo& c = kControls[i++];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m[1].str(), c.name);
        EXPECT_EQ(std::stod(m[2]), c.min);
        EXPECT_EQ(std::stod(m[4]), c.max);
        EXPECT_EQ(m[3] != " to ", c.notches != 0);
        EXPECT_EQ(m[5] == "yes", c.takes_over);
    }
    EXPECT_EQ(i, std::size(kControls)) << "rows in docs/simulation.md's table of controls";
}

TEST(TokenTable, EveryTokenTheDocsDescribeIsInTheTableAndLookupsAgree) {
    // The first column of every other table in docs/tokens.md that starts with "| Token |".
    const std::regex row(R"(^\| (\d+) \|)");
    // A line beginning with "| Token |" starts a table, which lasts until the first line that does
    // not begin with '|'; the header never matches the digits, so only its data rows are counted.
    std::istringstream in(ReadDoc("tokens.md"));
    std::string line;
    bool token_table = false;
    int described = 0;
    while (std::getline(in, line)) {
        if (line.rfind("| Token |", 0) == 0)
            token_table = true;
        else if (line.empty() || line[0] != '|')
            token_table = false;
        std::smatch m;
        if (!token_table || !std::regex_search(line, m, row)) continue;
        ++described;
        EXPECT_NE(FindToken(static_cast<uint32_t>(std::stoul(m[1]))), nullptr) << line;
    }
    // Tokens are described in tables besides the main one, so the described rows must outnumber
    // the tokens.
    EXPECT_GT(described, static_cast<int>(std::size(kTokens)));

    // Token numbers must be unique and below kTokenLimit, and both lookups must return the table's
    // own entry, compared by address.
    std::set<uint32_t> numbers;
    for (const TokenInfo& t : kTokens) {
        EXPECT_TRUE(numbers.insert(t.token).second) << "token " << t.token << " twice";
        EXPECT_LT(t.token, kTokenLimit);
        EXPECT_EQ(FindToken(t.name), &t);
        EXPECT_EQ(FindToken(t.token), &t);
        EXPECT_EQ(IsBcdToken(t.token), t.bcd);
    }
    EXPECT_EQ(FindToken("no_such_token"), nullptr);
    EXPECT_FALSE(IsBcdToken(kTokenLimit));
    EXPECT_FALSE(IsBcdToken(UINT32_MAX));
}

TEST(CommandTable, HelpListsTheTableAndDocsNameEveryCommand) {
    // help must list every command in the table's order, each with a non-empty text, and the names
    // must be unique.
    Host host(testing::TempDir());
    ControlApi api(host);
    const nlohmann::json help = api.Handle({{"cmd", "help"}});
    ASSERT_TRUE(help["ok"]);
    ASSERT_EQ(help["commands"].size(), Commands().size());
    std::set<std::string> names;
    for (size_t i = 0; i < Commands().size(); ++i) {
        EXPECT_EQ(help["commands"][i]["cmd"], Commands()[i].name);
        EXPECT_FALSE(help["commands"][i]["help"].get<std::string>().empty());
        EXPECT_TRUE(names.insert(Commands()[i].name).second) << Commands()[i].name << " twice";
    }
    // Every command the table has is in docs/host.md's table, and the other way round.
    const std::string doc = ReadDoc("host.md");
    // `{"cmd":"a"}` and `{"cmd":"a"\|"b"}`.
    const std::regex field(R"re("cmd":((?:\\\|)?"[a-z_]+")+)re"), name(R"re("([a-z_]+)")re");
    std::set<std::string> documented;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), field);
         it != std::sregex_iterator(); ++it) {
        // The regex takes "cmd": followed by one or more quoted names joined by the escaped \|
        // that markdown tables need; substr(6) drops the six characters of "cmd": before each name
        // is picked out.
        const std::string alternatives = (*it)[0].str().substr(6);
        for (auto n = std::sregex_iterator(alternatives.begin(), alternatives.end(), name);
             n != std::sregex_iterator(); ++n)
            documented.insert((*n)[1]);
    }
    // Both directions are checked: every command is documented, and every documented name is a
    // command.
    for (const std::string& name : names)
        EXPECT_TRUE(documented.count(name)) << name << " is not in docs/host.md";
    for (const std::string& name : documented)
        EXPECT_TRUE(names.count(name)) << name << " is documented, not a command";
}

}  // namespace
}  // namespace host
