#!/usr/bin/env python3
"""Time to the first byte of 100 short speech requests sent at once to the speech service, against
nginx answering the same 100 requests from a static file, in one run: nginx on this machine is the
ceiling for a web layer.

    first_byte_bench.py SERVICE_BINARY NGINX_BINARY WORK_FOLDER

Each request is timed from the start of its connection to the first byte of its answer; a side's
figures are the median and the slowest of its 100. The sides take turns, seven rounds each, and each
keeps its best round. Prints a line of both sides' figures and
`ratio first_byte_vs_nginx_static VALUE <= 3.0`, the ratio of the slowest, the figure that shows a
connection waiting behind the others; nan when a side fails."""
import asyncio
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

CLIENTS = 100
ROUNDS = 7
GOAL = 3.0
HOST = "tts.morvast.example"
TARGET = "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + urllib.parse.quote("你好。", safe="")
HEAD = f"GET {TARGET} HTTP/1.1\r\nReferer: {HOST}{TARGET}\r\nHost: {HOST}\r\n\r\n".encode()

NGINX_CONF = """daemon off;
master_process on;
worker_processes auto;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    default_type text/html;
    server {{
        listen 127.0.0.1:{port} backlog=1024;
        root {prefix}/html;
        location / {{ try_files /page.html =404; }}
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until_listening(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def start_service(binary, folder):
    # Room for all of them: each is taken and gets its headers at once, none is turned away busy.
    service = subprocess.Popen([binary, "--listen", "127.0.0.1", "--port", "0", "--audio-dir", folder,
                                "--queue", str(CLIENTS)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    if " port " not in line:
        service.kill()
        service.wait()
        raise RuntimeError("the service did not start")
    return service, int(line.split(" port ")[1].split(",")[0])


def start_nginx(binary, prefix, page):
    os.makedirs(os.path.join(prefix, "html"), exist_ok=True)
    with open(os.path.join(prefix, "html", "page.html"), "wb") as out:
        out.write(page)
    for _ in range(5):  # a port found free may be taken by another program before nginx binds it
        port = free_port()
        conf = os.path.join(prefix, "nginx.conf")
        with open(conf, "w", encoding="utf-8") as out:
            out.write(NGINX_CONF.format(prefix=prefix, port=port))
        nginx = subprocess.Popen([binary, "-p", prefix, "-c", conf, "-e", os.path.join(prefix, "error.log")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait_until_listening(port, nginx):
            return nginx, port
        nginx.kill()
        nginx.wait()
    raise RuntimeError("nginx did not start; see " + os.path.join(prefix, "error.log"))


async def first_byte(port, start):
    await start.wait()
    began = time.perf_counter()
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        writer.write(HEAD)
        first = await asyncio.wait_for(reader.read(1), timeout=30)
        if not first:
            raise RuntimeError("a connection closed without an answer")
        took = time.perf_counter() - began
        rest = await asyncio.wait_for(reader.read(64), timeout=30)
        if not (first + rest).startswith(b"HTTP/1.1 200"):
            raise RuntimeError("an answer is not 200: " + (first + rest).decode(errors="replace"))
        return took
    finally:
        writer.close()


async def one_round(port):
    start = asyncio.Event()
    tasks = [asyncio.create_task(first_byte(port, start)) for _ in range(CLIENTS)]
    await asyncio.sleep(0)  # every task waits at the start line
    start.set()
    times = await asyncio.gather(*tasks)
    return statistics.median(times), max(times)


def the_page(port):
    """The service's answer page as a static file, so both sides send about as much."""
    with socket.create_connection(("127.0.0.1", port)) as client:
        client.sendall(HEAD)
        received = bytearray()
        while chunk := client.recv(65536):
            received += chunk
    body = received.split(b"\r\n\r\n", 1)[-1]
    return body if b"Products/MediaPlayer/" in body else b"<!DOCTYPE html>\n<html><body></body></html>\n"


def main():
    service_binary, nginx_binary, work = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=work) as folder:
        os.chmod(folder, 0o755)  # nginx's workers run as another user
        service = nginx = None
        try:
            service, service_port = start_service(service_binary, os.path.join(folder, "audio"))
            nginx, nginx_port = start_nginx(nginx_binary, os.path.abspath(os.path.join(folder, "nginx")),
                                            the_page(service_port))
            ours, theirs = [], []
            for _ in range(ROUNDS):
                ours.append(asyncio.run(one_round(service_port)))
                time.sleep(1)  # the service ends the jobs of the clients that left
                theirs.append(asyncio.run(one_round(nginx_port)))
                time.sleep(1)
        except (OSError, RuntimeError, asyncio.TimeoutError) as error:
            print(f"[bench-first-byte] {error}", file=sys.stderr)
            print(f"ratio first_byte_vs_nginx_static nan <= {GOAL:.1f}")
            return
        finally:
            for process in (service, nginx):
                if process:
                    process.terminate()
                    process.wait()
    ours_best, theirs_best = min(ours, key=lambda r: r[1]), min(theirs, key=lambda r: r[1])
    print(f"first_byte {CLIENTS} at once ({os.cpu_count()} cores, best of {ROUNDS} rounds): "
          f"service median {ours_best[0] * 1000:.1f} ms, slowest {ours_best[1] * 1000:.1f} ms; "
          f"nginx static median {theirs_best[0] * 1000:.1f} ms, slowest {theirs_best[1] * 1000:.1f} ms")
    print(f"ratio first_byte_vs_nginx_static {ours_best[1] / theirs_best[1]:.2f} <= {GOAL:.1f}")


if __name__ == "__main__":
    main()
