#!/usr/bin/env python3
"""Writes seed inputs for fuzz_rtmp_connection into the directory given (default ./seeds): a mode byte,
then single-chunk RTMP messages as a server sends them (AMF0 and AMF3 commands, status, data, media)."""
import os
import struct
import sys


def s(x):
    b = x.encode()
    return b'\x02' + struct.pack('>H', len(b)) + b


def n(x):
    return b'\x00' + struct.pack('>d', x)


NULL = b'\x05'


def pairs(d):
    out = b''
    for k, v in d:
        kb = k.encode()
        out += struct.pack('>H', len(kb)) + kb + v
    return out + b'\x00\x00\x09'


def obj(d):
    return b'\x03' + pairs(d)


def ecma(d):
    return b'\x08' + struct.pack('>I', len(d)) + pairs(d)


def chunk(csid, typ, msid, body, ts=0):
    # fmt 0 header, then fmt 3 continuations at the default chunk size of 128
    out = bytes([csid]) + struct.pack('>I', ts)[1:] + struct.pack('>I', len(body))[1:] + bytes([typ]) \
        + struct.pack('<I', msid)
    out += body[:128]
    body = body[128:]
    while body:
        out += bytes([0xC0 | csid]) + body[:128]
        body = body[128:]
    return out


SEEDS = {
    'call_add': b'\x01' + chunk(3, 20, 0, s('add') + n(5) + NULL + n(2) + n(3)),
    'call_any': b'\x03' + chunk(3, 20, 0, s('any') + n(0) + NULL + s('a') + obj([('k', s('v'))])),
    'status': b'\x01' + chunk(5, 20, 1, s('onStatus') + n(0) + NULL
                              + obj([('level', s('status')), ('code', s('NetStream.Play.Start'))])),
    'meta': b'\x01' + chunk(5, 18, 1, s('onMetaData') + ecma([('width', n(320)), ('videocodecid', n(7))])),
    'media': b'\x01' + chunk(4, 8, 1, b'\xb2\x01\x02', 40) + chunk(6, 9, 1, b'\x17\x00\x00\x00\x00', 40),
    'amf3call': b'\x03' + chunk(3, 17, 0, b'\x00' + s('echo') + n(7) + b'\x11\x01'
                                + b'\x11\x0a\x0b\x01\x03k\x06\x03v\x01'),
    'rejected': b'\x00' + chunk(3, 20, 0, s('_error') + n(1) + NULL
                                + obj([('code', s('NetConnection.Connect.Rejected'))])),
    'close': b'\x01' + chunk(3, 20, 0, s('close') + n(0) + NULL),
    'unknown': b'\x05' + chunk(3, 20, 0, s('nothing') + n(9) + NULL),
}

if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'seeds'
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
