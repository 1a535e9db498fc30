"""An XSETTINGS manager of our own on an X display, as a desktop's settings
daemon is one: GTK programs on that display read their settings from it (the
theme's name among them) and follow each change while they run. It is how
webkit_player.py tells WebKitGTK the system's colour scheme mid-page, which
WebKitGTK takes from the GTK theme's name ("Adwaita-dark" is dark).

    settings = XSettings(":5"); settings.set({"Net/ThemeName": "Adwaita-dark"}); settings.close()

Speaks the freedesktop.org XSETTINGS protocol through Xlib (libX11, which
GTK needs anyway): it owns the selection _XSETTINGS_S0, keeps every setting
in the property _XSETTINGS_SETTINGS of a window of its own, and announces
itself with a MANAGER message to the root window. The connection is held for
as long as the manager lives: the settings go with it."""

import ctypes
import ctypes.util
import struct

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XGetSelectionOwner.restype = ctypes.c_ulong
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

_CLIENT_MESSAGE = 33
_STRUCTURE_NOTIFY_MASK = 1 << 17
_PROP_MODE_REPLACE = 0
_CURRENT_TIME = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    # Xlib's XEvent: any event, padded to 24 longs.
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _padded(data):
    return data + b"\0" * (-len(data) % 4)


class XSettings:
    def __init__(self, display):
        self.display = _xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the X display {display}")
        root = _xlib.XDefaultRootWindow(self.display)
        self.window = _xlib.XCreateSimpleWindow(self.display, root, 0, 0, 1, 1, 0, 0, 0)
        self.property = _xlib.XInternAtom(self.display, b"_XSETTINGS_SETTINGS", 0)
        selection = _xlib.XInternAtom(self.display, b"_XSETTINGS_S0", 0)
        self.serial = 0
        self.settings = {}
        _xlib.XSetSelectionOwner(self.display, selection, self.window, _CURRENT_TIME)
        if _xlib.XGetSelectionOwner(self.display, selection) != self.window:
            self.close()
            raise RuntimeError(f"another XSETTINGS manager runs on {display}")
        self.publish()
        # Clients that started before the manager learn of it from this.
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = root
        event.client.message_type = _xlib.XInternAtom(self.display, b"MANAGER", 0)
        event.client.format = 32
        event.client.data[:3] = [_CURRENT_TIME, selection, self.window]
        _xlib.XSendEvent(self.display, root, 0, _STRUCTURE_NOTIFY_MASK, ctypes.byref(event))
        _xlib.XSync(self.display, 0)

    def set(self, settings):
        """Strings (str) or integers (int), by their XSETTINGS names; each
        change reaches the clients once the server has it, as set() ends."""
        self.serial += 1
        for name, value in settings.items():
            self.settings[name] = (value, self.serial)
        self.publish()

    def publish(self):
        body = b""
        for name, (value, changed) in sorted(self.settings.items()):
            encoded = name.encode()
            if isinstance(value, int):
                kind, payload = 0, struct.pack("<i", value)
            else:
                text = value.encode()
                kind, payload = 1, struct.pack("<I", len(text)) + _padded(text)
            body += struct.pack("<BxH", kind, len(encoded)) + _padded(encoded) + struct.pack("<I", changed) + payload
        # Byte order 0 is LSBFirst, as everything here is packed.
        data = struct.pack("<B3xII", 0, self.serial, len(self.settings)) + body
        _xlib.XChangeProperty(self.display, self.window, self.property, self.property, 8, _PROP_MODE_REPLACE,
                              data, len(data))
        _xlib.XSync(self.display, 0)

    def close(self):
        if self.display:
            _xlib.XCloseDisplay(self.display)
            self.display = None
