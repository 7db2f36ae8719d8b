#!/usr/bin/python3
"""Prints the ID3 tag of an MP3 as mutagen reads it, one field a line, tabs between values and
line breaks written as \\n:
    version 2.3.0 / title T / language L / lyrics TEXT / sync MS TEXT / chapter ID START END TITLE /
    toc ID FLAGS CHILD,CHILD,..."""
import sys

from mutagen.id3 import ID3


def clean(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


tag = ID3(sys.argv[1])
print("version\t" + ".".join(map(str, tag.version)))
print("title\t" + clean(str(tag["TIT2"])))
print("language\t" + clean(str(tag["TLAN"])))
for frame in tag.getall("USLT"):
    print("lyrics\t" + frame.lang + "\t" + clean(frame.text))
for frame in tag.getall("SYLT"):
    if frame.format != 2:
        print("sync-not-in-ms")
    for text, ms in frame.text:
        print(f"sync\t{ms}\t{clean(text)}")
for frame in tag.getall("CHAP"):
    title = str(frame.sub_frames["TIT2"]) if "TIT2" in frame.sub_frames else ""
    print(f"chapter\t{frame.element_id}\t{frame.start_time}\t{frame.end_time}\t{clean(title)}")
for frame in tag.getall("CTOC"):
    print(f"toc\t{frame.element_id}\t{int(frame.flags)}\t{','.join(frame.child_element_ids)}")
