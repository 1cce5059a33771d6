# SPDX-License-Identifier: Apache-2.0
"""libOstrivan from Python through ctypes.

The library takes the maintenance host's reference-counted strings: GBK text ending in a zero
byte, its 32-bit length 4 bytes before the text and a 32-bit reference count 4 bytes before that.
HostString builds one (count 1, held by Python); Library.print_order makes the call and raises
OstrivanError with the library's message when it fails.
"""
import ctypes
import ctypes.util
import struct

__all__ = ["HostString", "Library", "OstrivanError"]


class OstrivanError(Exception):
    """A call of printfixsend2 that failed; the message is the library's."""


class HostString:
    """One string in the host's form; keep the object alive while the library may read it."""

    def __init__(self, text):
        data = text.encode("gbk") if isinstance(text, str) else bytes(text)
        # count | length | text | 0, in one block (ctypes buffers are aligned for the counts).
        self._block = ctypes.create_string_buffer(struct.pack("<ii", 1, len(data)) + data + b"\0")
        self.pointer = ctypes.c_char_p(ctypes.addressof(self._block) + 8)

    @property
    def refcount(self):
        return struct.unpack_from("<i", self._block.raw, 0)[0]


class Library:
    """The loaded libOstrivan.so.1 (by name through the loader, or from a path)."""

    def __init__(self, path=None):
        self._lib = ctypes.CDLL(path or ctypes.util.find_library("Ostrivan") or "libOstrivan.so.1")
        self._lib.printfixsend2.restype = ctypes.c_ubyte
        self._lib.printfixsend2.argtypes = [ctypes.c_char_p] * 4 + [ctypes.c_char_p, ctypes.c_char_p]
        self._lib.ostrivan_last_error.restype = ctypes.c_char_p
        self._lib.ostrivan_version.restype = ctypes.c_char_p

    @property
    def version(self):
        return self._lib.ostrivan_version().decode("ascii")

    def print_order(self, maintain_id, ini_file="", data_link_file="", preview=False, kind="0"):
        """Prints (or previews) one work order; returns the result text ("OK")."""
        args = [HostString(kind), HostString(maintain_id), HostString("1" if preview else "0"),
                HostString(ini_file)]
        data_link = HostString(data_link_file)
        result = ctypes.create_string_buffer(8)
        ok = self._lib.printfixsend2(*(a.pointer for a in args), result, data_link.pointer)
        if not ok:
            raise OstrivanError(self._lib.ostrivan_last_error().decode("gbk", "replace"))
        return result.value.decode("ascii")
