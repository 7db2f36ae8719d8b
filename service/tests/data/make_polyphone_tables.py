#!/usr/bin/env python3
"""Makes the polyphone tables the front end is scored against, from dictionaries it does not ship.

Run by hand, not by the tests (the tables are kept in the tree, so that a new package version cannot
move the score):

    apt-get install rime-data-terra-pinyin rime-data-pinyin-simp opencc
    python3 make_polyphone_tables.py

Sources, neither of them libpinyin's:
- terra_pinyin.dict.yaml (Rime, from CC-CEDICT, CC BY-SA 3.0): words in traditional characters with
  tone-numbered readings; opencc's t2s turns the words into simplified characters.
- pinyin_simp.dict.yaml (Rime, from Android's PinyinIME): simplified words with toneless readings
  and frequencies. A word is kept only where its toneless reading agrees with terra's, and its
  frequency says how everyday it is.

A character is polyphonic when it has two readings or more, each in two kept words or more and in
at least 1 % of the character's weighted uses (or 10 % of its words). A neutral tone of a syllable
the character also has in a full tone is weakening, not another reading. For every polyphonic
character and each of its readings, the most frequent words that read it so are taken: the first
two go to polyphones_terra_a.tsv, the next two to polyphones_terra_b.tsv.

terra_pinyin follows the Taiwan standard or readings from before the 1985 review in some words;
MAINLAND below puts the mainland standard's reading in their place (each with its reason), and
DROPPED leaves out words whose reading depends on their sense or that are not everyday words.
"""
import collections
import os
import re
import subprocess
import sys

TERRA = "/usr/share/rime-data/terra_pinyin.dict.yaml"
SIMP = "/usr/share/rime-data/pinyin_simp.dict.yaml"
MIN_FREQUENCY = 100
HERE = os.path.dirname(os.path.abspath(__file__))

# Readings of a character that terra gives where the mainland standard has another, in every word.
MAINLAND_CHARACTER = {
    ("息", "xi2"): "xi1",      # Taiwan reading
    ("击", "ji2"): "ji1",      # Taiwan reading
    ("玩", "wan4"): "wan2",    # 1985 review: wán throughout
    ("胜", "sheng1"): "sheng4",  # 1985 review: shèng throughout
    ("听", "ting4"): "ting1",  # 1985 review: tīng throughout
    ("比", "bi4"): "bi3",      # 1985 review: bǐ throughout
    ("发", "fa3"): "fa4",      # hair: Taiwan reading
    ("场", "chang2"): "chang3",  # Taiwan reading; the words read cháng on the mainland are below
}
# Single words where terra's reading is not the mainland one.
MAINLAND_WORD = {
    ("场院", "场"): "chang2",
    ("打场", "场"): "chang2",
    ("下载", "载"): "zai4",
    ("要买", "要"): "yao4",
    ("合作伙伴", "作"): "zuo4",
    ("说服", "说"): "shuo1",
    ("证监会", "监"): "jian1",
    ("的士", "的"): "di1",
    ("睡不着", "着"): "zhao2",
    ("怎么着", "着"): "zhe5",
    ("胸闷", "闷"): "men4",
    ("症状", "症"): "zheng4",
    ("供应链", "应"): "ying4",
    ("塞尔维亚", "塞"): "sai4",
}
DROPPED = {
    "载入": "zǎirù (into the records) or zàirù (loading)",
    "大部分": "fèn, fen or fēn, as dictionaries differ",
    "那得": "那 for 哪, not an everyday spelling",
    "那怕": "a misspelling of 哪怕",
    "供养": "gōngyǎng (support) or gòngyǎng (offerings)",
    "转转": "zhuǎnzhuǎn or zhuànzhuàn, by sense",
    "一听": "a can, or one listen",
    "舒舒服服": "a reduplicated form, read with the tone of the speaker's choice",
    "迷迷糊糊": "a reduplicated form, read with the tone of the speaker's choice",
    "华龙": "a name whose reading is not settled",
    "任达华": "a name whose reading is not settled",
    "美的": "a brand, read as its owner says",
    "灰蒙蒙": "a reduplicated form, read with the tone of the speaker's choice",
    "钻井": "zuānjǐng (drilling) or zuànjǐng (a drilled well)",
    "三场": "cháng for rain or illness, chǎng for games and shows",
    "犬夜叉": "a title, read as its publisher says",
}


def entries(path):
    body = False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line == "...":
            body = True
        elif body and line and not line.startswith("#"):
            yield line.split("\t")


def toneless(code):
    return re.sub(r"\d", "", code)


def main():
    terra = [(e[0], e[1]) for e in entries(TERRA) if len(e) >= 2 and len(e[0]) >= 2]
    words = sorted({w for w, _ in terra})
    converted = subprocess.run(["opencc", "-c", "t2s.json"], input="\n".join(words) + "\n",
                               capture_output=True, text=True, check=True).stdout.split("\n")
    t2s = dict(zip(words, converted))
    simp = collections.defaultdict(dict)
    for e in entries(SIMP):
        if len(e) >= 3 and len(e[0]) >= 2:
            simp[e[0]][e[1]] = max(simp[e[0]].get(e[1], 0), int(e[2]))
    readings = collections.defaultdict(set)
    for w, code in terra:
        s = t2s[w]
        if len(s) == len(w) and len(code.split()) == len(s):
            readings[s].add(code.replace("lv", "lü").replace("nv", "nü"))

    # word -> (frequency, the readings terra allows for each syllable)
    table = {}
    for s, codes in readings.items():
        if not 2 <= len(s) <= 4 or s not in simp or s in DROPPED:
            continue
        if not all("\u4e00" <= ch <= "\u9fff" for ch in s):
            continue
        matches = [c for c in codes if toneless(c).replace("ü", "v") in simp[s]]
        bases = {toneless(c) for c in matches}
        if len(bases) != 1:
            continue
        frequency = simp[s][bases.pop().replace("ü", "v")]
        syllables = [sorted({c.split()[i] for c in matches}) for i in range(len(s))]
        for i, ch in enumerate(s):
            # terra writes 一 and 不 after their tone changes; the tables want dictionary tones
            if ch == "一":
                syllables[i] = ["yi1"]
            elif ch == "不":
                syllables[i] = ["bu4"]
            elif len(syllables[i]) == 1:
                r = syllables[i][0]
                r = MAINLAND_CHARACTER.get((ch, r), r)
                syllables[i] = [MAINLAND_WORD.get((s, ch), r)]
        table[s] = (frequency, syllables)

    weight = collections.defaultdict(collections.Counter)
    count = collections.defaultdict(collections.Counter)
    for s, (f, sy) in table.items():
        if f < MIN_FREQUENCY:
            continue
        for ch, alts in zip(s, sy):
            if len(alts) == 1:
                weight[ch][alts[0]] += f
                count[ch][alts[0]] += 1
    polyphonic = []
    for ch, w in weight.items():
        if ch in "一不":
            continue
        total, words_of = sum(w.values()), sum(count[ch].values())
        ok = [r for r in w if count[ch][r] >= 2 and (w[r] >= 0.01 * total or count[ch][r] >= 0.1 * words_of)]
        ok = [r for r in ok
              if not (r.endswith("5") and any(o[:-1] == r[:-1] and o != r and w[o] >= 0.01 * total for o in w))]
        if len(ok) >= 2:
            polyphonic.append((total, ch, sorted(ok, key=lambda r: -w[r])))
    polyphonic.sort(reverse=True)

    picked = ([], [])
    used = set()
    for _, ch, rs in polyphonic:
        for r in rs:
            candidates = sorted(((f, s) for s, (f, sy) in table.items()
                                 if f >= MIN_FREQUENCY and any(c == ch and sy[i] == [r] for i, c in enumerate(s))),
                                reverse=True)
            for rank, (f, s) in enumerate([c for c in candidates if c[1] not in used][:4]):
                used.add(s)
                picked[rank // 2].append((s, ch, table[s][1]))

    header = ("# Everyday polyphone phrases and their mainland readings, made by make_polyphone_tables.py from\n"
              "# Rime's terra_pinyin (CC-CEDICT, CC BY-SA 3.0) and pinyin_simp: dictionaries the service does\n"
              "# not ship. One phrase per line: the phrase, a tab, its syllables; the polyphone the line was\n"
              "# chosen for is marked *. Neutral tone is 5; a|b where terra allows either.\n")
    notes = ("# The first two words of each reading; the hand-kept readings were written with this table in view.\n",
             "# The next two words of each reading: scored only once the hand-kept readings were written, and\n"
             "# never tuned to, so it shows how those readings carry to words nobody wrote them for.\n")
    for name, rows, note in zip(("polyphones_terra_a.tsv", "polyphones_terra_b.tsv"), picked, notes):
        with open(os.path.join(HERE, name), "w", encoding="utf-8") as out:
            out.write(header + note)
            for s, ch, sy in rows:
                marked = ["*" + "|".join(a) if c == ch and i == s.index(ch) else "|".join(a)
                          for i, (c, a) in enumerate(zip(s, sy))]
                out.write(s + "\t" + " ".join(marked) + "\n")
        print(name, len(rows), "phrases", file=sys.stderr)
    print(len(polyphonic), "polyphonic characters", file=sys.stderr)


if __name__ == "__main__":
    main()
