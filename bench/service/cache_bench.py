#!/usr/bin/env python3
"""The piece cache: a text of distinct sentences made once on a cold cache, made again unchanged,
and made again with one sentence edited, each timed from the request to the end of the page.

    cache_bench.py SERVICE_BINARY WORK_FOLDER [CHARACTERS]

Prints the times and
    ratio repeat_vs_first VALUE <= 0.05
    ratio one_sentence_edit_vs_first VALUE <= 0.10
Each is measured three times on a fresh folder and service, and the median counts. nan when a side
fails."""
import os
import statistics
import subprocess
import sys
import tempfile

# The request as the program sends it, timed to the end of its page.
from long_text_bench import service_seconds

WHO = ["小明", "老师", "我的朋友", "邻居家的孩子", "公司的同事", "图书馆的管理员", "那位老人", "我们班长"]
DID = ["昨天去了", "明天要去", "经常去", "第一次去", "不想去", "早上路过", "下午参观了", "周末打扫了"]
WHERE = ["公园", "博物馆", "火车站", "医院", "学校操场", "超市", "海边", "山顶上的小庙"]
THEN = ["看见很多人在散步", "买了两本新书", "遇到一位老同学", "听了一场音乐会", "拍了许多照片", "吃了一碗热面条"]
ENDS = ["。", "！", "？", "。"]
GOALS = {"repeat_vs_first": 0.05, "one_sentence_edit_vs_first": 0.10}


def sentence(i):
    return (f"{WHO[i % len(WHO)]}{DID[i // 8 % len(DID)]}{WHERE[i // 64 % len(WHERE)]}，"
            f"{THEN[i % len(THEN)]}，一共{i + 3}次{ENDS[i % len(ENDS)]}")


def text_of(chars):
    sentences = []
    while sum(map(len, sentences)) < chars:
        sentences.append(sentence(len(sentences)))
        if len(sentences) % 12 == 0:
            sentences[-1] += "\n"
    return "".join(sentences)[:chars], sentences


def start_service(binary, folder):
    service = subprocess.Popen([binary, "--listen", "127.0.0.1", "--port", "0", "--audio-dir", folder],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    return service, int(line.split(" port ")[1].split(",")[0])


def one_round(binary, work, text, edited):
    with tempfile.TemporaryDirectory(dir=work) as folder:
        service, port = start_service(binary, os.path.join(folder, "audio"))
        try:
            first = service_seconds(port, text)
            repeat = service_seconds(port, text)
            edit = service_seconds(port, edited)
        finally:
            service.terminate()
            service.wait()
    return first, repeat, edit


def main():
    binary, work = sys.argv[1], sys.argv[2]
    chars = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    os.makedirs(work, exist_ok=True)
    text, sentences = text_of(chars)
    # One sentence near the start changes its length, so that every later one shifts.
    edited = text.replace(sentences[3], sentences[3].replace("一共", "前前后后一共"), 1)
    rounds = []
    try:
        for _ in range(3):
            rounds.append(one_round(binary, work, text, edited))
    except (OSError, RuntimeError, ValueError, IndexError) as error:
        print(f"[bench-cache] {error}", file=sys.stderr)
        for name, goal in GOALS.items():
            print(f"ratio {name} nan <= {goal:.2f}")
        return
    first, repeat, edit = (statistics.median(r[i] for r in rounds) for i in range(3))
    print(f"cache {len(text)} characters: first {first:.3f} s, repeat {repeat:.3f} s, "
          f"one sentence edited {edit:.3f} s (medians of {len(rounds)} rounds)")
    print(f"ratio repeat_vs_first {repeat / first:.3f} <= {GOALS['repeat_vs_first']:.2f}")
    print(f"ratio one_sentence_edit_vs_first {edit / first:.3f} <= {GOALS['one_sentence_edit_vs_first']:.2f}")


if __name__ == "__main__":
    main()
