#!/usr/bin/env python3
"""Wall time of a long text through the speech service against the one-thread command-line pipeline
(espeak-ng -w, then lame at the service's bitrate, mode and quality) on the same text, in one run.

    long_text_bench.py SERVICE_BINARY WORK_FOLDER [CHARACTERS]

Prints per-side lines and `ratio long_text_vs_cli_pipeline VALUE <= 0.50`; each side is timed
twice, in turns, and the better time counts. nan when a side fails."""
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

SENTENCES = "今天天气很好，我们一起去公园散步吧。小明说他要带上自己的风筝！"
GOAL = 0.50


def text_of(chars):
    return (SENTENCES * (chars // len(SENTENCES) + 1))[:chars]


def start_service(binary, folder):
    # Without the piece cache: the text repeats two sentences, and each round would find the last
    # round's pieces; this line measures making the audio (cache_bench.py measures the cache).
    service = subprocess.Popen([binary, "--listen", "127.0.0.1", "--port", "0", "--audio-dir", folder,
                                "--cache-mib", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    return service, int(line.split(" port ")[1].split(",")[0])


def service_seconds(port, text):
    """From the request to the end of the page, which comes once the MP3 is whole."""
    target = "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + urllib.parse.quote(text, safe="")
    head = (f"GET {target} HTTP/1.1\r\nReferer: tts.morvast.example{target}\r\n"
            "Host: tts.morvast.example\r\n\r\n").encode()
    began = time.monotonic()
    with socket.create_connection(("127.0.0.1", port)) as client:
        client.sendall(head)
        received = bytearray()
        while chunk := client.recv(65536):
            received += chunk
    took = time.monotonic() - began
    if b"Products/MediaPlayer/' src='" not in received:
        raise RuntimeError("the page names no audio")
    return took


def pipeline_seconds(text, folder):
    text_file = os.path.join(folder, "text.txt")
    with open(text_file, "w", encoding="utf-8") as out:
        out.write(text)
    wav, mp3 = os.path.join(folder, "speech.wav"), os.path.join(folder, "speech.mp3")
    began = time.monotonic()
    subprocess.run(["espeak-ng", "-v", "cmn-latn-pinyin", "-f", text_file, "-w", wav], check=True)
    subprocess.run(["lame", "--quiet", "-b", "48", "-m", "m", "-q", "7", wav, mp3], check=True)
    return time.monotonic() - began


def main():
    binary, work = sys.argv[1], sys.argv[2]
    chars = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    os.makedirs(work, exist_ok=True)
    text = text_of(chars)
    with tempfile.TemporaryDirectory(dir=work) as folder:
        service, port = start_service(binary, os.path.join(folder, "audio"))
        try:
            ours, theirs = [], []
            for _ in range(2):
                ours.append(service_seconds(port, text))
                theirs.append(pipeline_seconds(text, folder))
        except (OSError, RuntimeError, subprocess.CalledProcessError) as error:
            print(f"[bench-long-text] {error}", file=sys.stderr)
            print(f"ratio long_text_vs_cli_pipeline nan <= {GOAL:.2f}")
            return
        finally:
            service.terminate()
            service.wait()
    ours_best, theirs_best = min(ours), min(theirs)
    print(f"long_text service {chars} characters: {ours_best:.2f} s, {chars / ours_best:.0f} characters per second "
          f"({os.cpu_count()} cores)")
    print(f"long_text cli pipeline {chars} characters: {theirs_best:.2f} s, {chars / theirs_best:.0f} characters per second")
    print(f"ratio long_text_vs_cli_pipeline {ours_best / theirs_best:.2f} <= {GOAL:.2f}")


if __name__ == "__main__":
    main()
