// Build-time: writes the readings in pinyin-pro's data as text for make_pinyin_table.
//
//   node dump_pinyin_pro.mjs PINYIN_PRO_PACKAGE_DIR OUT
//
// OUT, UTF-8, tone marks as pinyin-pro writes them:
//   char<TAB>CHARACTER<TAB>READING READING...   (its usual reading first)
//   word<TAB>WORD<TAB>SYLLABLE SYLLABLE...      (the words it reads otherwise than character by character)
// Surnames are left out: their readings hold for names only.
import { renameSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [packageDir, out] = process.argv.slice(2);
if (!packageDir || !out) {
    console.error('usage: node dump_pinyin_pro.mjs PINYIN_PRO_PACKAGE_DIR OUT');
    process.exit(2);
}
const data = async (name) => (await import(pathToFileURL(`${packageDir}/dist/esm/data/${name}.mjs`).href)).default;

const lines = [];
const characters = await data('dict1');
characters.NumberDICT.forEach((readings, code) => {
    if (readings) lines.push(`char\t${String.fromCharCode(code)}\t${readings}`);
});
for (const [character, readings] of characters.StringDICT) lines.push(`char\t${character}\t${readings}`);
for (const name of ['dict2', 'dict3', 'dict4', 'dict5']) {
    for (const [word, syllables] of Object.entries(await data(name))) lines.push(`word\t${word}\t${syllables}`);
}
if (lines.length < 20000) {
    console.error(`dump_pinyin_pro.mjs: only ${lines.length} readings in ${packageDir}: not the data expected`);
    process.exit(1);
}
// Written aside and renamed, so that a failed run never leaves a file that looks whole.
writeFileSync(`${out}.part`, lines.join('\n') + '\n');
renameSync(`${out}.part`, out);
