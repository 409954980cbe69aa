// Kept layouts: one for each address by what it shows, and nothing unknown read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { layoutKey, readLayout } from '../../host/web/assets/layout.js';

test('a layout is kept by what the address shows, not by its token or smoothing', () => {
  assert.equal(layoutKey(''), 'layout:/');
  assert.equal(layoutKey('?token=abc&smooth=0'), 'layout:/');
  assert.equal(layoutKey('?window=10101&token=abc'), 'layout:/?window=10101');
  assert.equal(layoutKey('?instance=Altimeter_FT'), layoutKey('?token=x&instance=altimeter_ft'));
  assert.notEqual(layoutKey('?instance=Altimeter_ft'), layoutKey('?instance=Altimeter_mtr'));
});

test('a kept layout is read back within its ranges; anything else is left out', () => {
  assert.deepEqual(readLayout('{"size":"true","zoom":2.5,"scroll":[10,20],"boxes":{"10101":{"left":5,"top":60}}}'),
    { size: 'true', zoom: 2.5, scroll: [10, 20], boxes: { 10101: { left: 5, top: 60 } } });
  assert.deepEqual(readLayout('{"size":"huge","zoom":99,"scroll":[1],"boxes":{"1":{"left":"x"}}}'), { zoom: 12, boxes: {} });
  for (const text of ['', 'not json', 'null', '7']) assert.deepEqual(readLayout(text), {}, text);
});
