// The Screens menu's words: gauges by the pilot's names, and which addresses are on the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readableName, servedOnTheNetwork, instanceAddress } from '../../host/web/assets/screens.js';

test('gauges have readable names, copies numbered; unknown gauges keep theirs, spaced', () => {
  const cases = [
    [{ id: 'Altimeter_ft', gauge: 'Altimeter_ft' }, 'Altimeter, feet'],
    [{ id: 'Altimeter_ft#2', gauge: 'Altimeter_ft' }, 'Altimeter, feet (2)'],
    [{ id: 'Q4D', gauge: 'Q4D' }, 'Flight computer'],
    [{ id: 'My_new_gauge', gauge: 'My_new_gauge' }, 'My new gauge'],
  ];
  for (const [inst, want] of cases) assert.equal(readableName(inst), want);
  assert.equal(instanceAddress('Altimeter_ft#2'), '/?instance=Altimeter_ft%232');
});

test('only an address beyond this machine gets QR codes', () => {
  for (const h of ['127.0.0.1', '127.1.2.3', 'localhost', 'LOCALHOST', '[::1]']) assert.equal(servedOnTheNetwork(h), false, h);
  for (const h of ['192.168.1.20', '[fe80::1]', 'panel.local', '10.0.0.2']) assert.equal(servedOnTheNetwork(h), true, h);
});
