#!/usr/bin/python3
"""Whether the X server named by DISPLAY shows a pointer now: its current
cursor image (XFixes) has a pixel that is not transparent.  A program that
hides the pointer over its window gives it a blank cursor there.  Prints
shown=1 or shown=0."""
import ctypes
import ctypes.util
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cursor_shown.py: no X display")
image = xfixes.XFixesGetCursorImage(display)
if not image:
    sys.exit("cursor_shown.py: the server has no cursor image")
c = image.contents
shown = any(c.pixels[i] >> 24 for i in range(c.width * c.height))
print("shown=%d" % shown)
