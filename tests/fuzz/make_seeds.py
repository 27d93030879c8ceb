#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/).

The seeds are replies and requests as the register, clients and people send them, in the
layout each target reads (see the comment at the top of each *_fuzzer.cpp). Run it again
after changing a target's input layout; the fuzzers find the rest themselves.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def checksum(data):
    """The device's frame checksum (frame_codec.h): bytes sign-extended on the way in."""
    h = 0
    for b in data:
        h ^= (b - 256 if b >= 128 else b) & 0xFFFFFFFF
        a = (h ^ (h << 4)) & 0xFF
        h = ((h >> 8) ^ (a << 8) ^ (a << 3) ^ (a >> 4)) & 0xFFFFFFFF
    return h & 0xFF


def frame(text):
    body = bytes([0xFD]) + text + bytes([(len(text) + 1) & 0xFF, 0xFE])
    return body + bytes([0x00, checksum(body)])


def fixed(*fields, length):
    """A fixed-position reply: (position, text) pairs over blanks."""
    out = bytearray(b" " * length)
    for at, text in fields:
        out[at:at + len(text)] = text
    return bytes(out)


OWNER = "ТОВ \"Корвел\"".encode("cp1251").ljust(36)
CONF_OLD = fixed((0, b"CONF"), (4, b"5100000001"), (110, b"QRBX"), length=122)
CONF_NEW = fixed((0, b"CONF"), (4, b"6200000001"), (14, b"1234567890"), (24, OWNER),
                 (60, b"20240315"), (68, b"093005"), (74, b"4"), (110, b"ABCD"),
                 (114, b"00050131"), (140, b"20240229"), (148, b"2"),
                 (149, "грн".encode("cp1251")), (152, b"DVHN"), (156, b"20090520"), length=164)
CNAL = (b"CNAL20190101 02000" + b"0" * 28 + b"20190201 10700" + b"0" * 14 +
        b"20190301 31000" + b"0" * 28)
GLCN = b"0000000123000000004500000000070 10012"
DSET = b"121"
ARTD = (b"0005" + "Молоко 2,5% 1л".encode("cp1251").ljust(24) + b"1" + b"12000000" +
        b"0000001500" + b"0000031500" + b"000000005")
CCAS = (b"00000050000000000100000000000200000000123456000000007890000017066700000000300000000"
        b"00100")
CFIS = b"000000100000"


def cp866(text):
    return text.encode("cp866")


def frames_seeds():
    ready = frame(b"READY")
    damaged = bytearray(frame(b"OK"))
    damaged[-1] ^= 0x55
    # A check byte of FD, so the next frame seems to start one byte early.
    fd_check = next(frame(t) for t in (b"A%04d" % i for i in range(10000))
                    if frame(t)[-1] == 0xFD)
    return {
        "ready": ready + b"\x00",
        "configuration": frame(CONF_NEW) + b"\x03",
        "taxes_counters": frame(CNAL) + frame(b"GLCN" + GLCN) + b"\x00",
        "error_then_ready": frame(b"SOFTCHECK") + frame(b"READY") + b"\x01",
        "cyrillic": frame(cp866("ГОТОВО")) + b"\x02",
        "damaged": bytes(damaged) + ready + b"\x04",
        "fd_check_byte": fd_check + ready + b"\x05",
        "noise_and_split": b"\x00\xff" + ready[:4] + b"\x10" + ready + b"\x10",
        "empty_frame": b"\xfd\x01\xfe\x00\x00" + ready + b"\x00",
    }


def reply_seeds():
    return {
        "conf_new": b"\x00" + CONF_NEW,
        "conf_old": b"\x00" + CONF_OLD,
        "conf_short": b"\x00CONf4410012345",
        "cnal": b"\x01" + CNAL,
        "glcn": b"\x02" + GLCN,
        "dset": b"\x03" + DSET,
        "artd": b"\x04" + ARTD,
        "ccas": b"\x05" + CCAS,
        "cfis": b"\x06" + CFIS,
        "soft": b"\x07SOFTZREPOR",
        "hard": b"\x07HARDPAPER",
        "mask": b"\x08PASS 12345678 RPAS 000000",
        "both": b"\x09" + CONF_NEW,
    }


def rpc_seeds():
    def msg(method, params=None, id_=1):
        m = {"jsonrpc": "2.0", "method": method, "id": id_}
        if params is not None:
            m["params"] = params
        return json.dumps(m, ensure_ascii=False)

    create = msg("create", {"progid": "KV5Manager.Korvel5"})

    def session(*calls):
        return "\n".join((create,) + calls).encode("utf-8")

    def invoke(member, args=None, kind=None, id_=2):
        p = {"object": 1, "member": member}
        if args is not None:
            p["args"] = args
        if kind is not None:
            p["kind"] = kind
        return msg("invoke", p, id_)

    return {
        "describe": msg("describe", {"progid": "KV5Manager.Korvel5"}).encode(),
        "describe_app": msg("describe", {"progid": "KV5Manager.Application"}).encode(),
        "create_release": session(msg("release", {"object": 1}, 3)),
        "port_number": session(invoke("GetPortNumber")),
        "fiscal_line": session(invoke("FiscalLine", ["Молоко", 1000, 3150, 0, 1, 0, 5])),
        "fiscal_line_named": session(invoke("FiscalLine", {
            "GoodsName": "Хліб", "Qty": 2000, "Price": 1250, "GoodsDividual": 1,
            "Tax1Index": 1, "Tax2Index": 0, "Article": 7})),
        "put_text": session(invoke("PutToDisplay", ["Line one", "Line two"])),
        "periodical": session(invoke("PeriodicalFiscalReportDate", [40238.5, 40300.0])),
        "property": session(invoke("ShowErrorMessages", kind="get"),
                            invoke("ShowErrorMessages", [0], kind="put", id_=3)),
        "notification": session('{"jsonrpc":"2.0","method":"invoke","params":'
                                '{"object":1,"member":"OpenCashBox"}}'),
        "config_xml": session(invoke("GetPrinterConfigXML", [0]),
                              invoke("GetTaxesInfoXML", id_=3)),
        "bad": b'{"jsonrpc":"2.0","method":"invoke","id":"x","params":[1,2]}\n[]\n{',
    }


def script_seeds():
    return {
        "plain": b"\x00# switch the boxes off\n\nsetshowerrormessages 0\r\n  GetLastErrorCode\t\n"
                 b"SetShowPrinterStatus '1'\n",
        "json": b"\x01PrinterInfo\nCheckTotal\nGetTaxesInfoXML\nGetPrinterConfigXML 0\n",
        "quotes": ("\x00PutToDisplay \"Молоко \\\"2,5%\\\"\" 'рядок два'\n"
                   "FreeTextLine 0 1 0 a\\ b\\\\c\n").encode("utf-8"),
        "dates": b"\x01PeriodicalFiscalReportDate 2010-03-01 40300.5\n"
                 b"PeriodicalFiscalReport 1 65535\n",
        "errors": b"\x00FiscalLine x\nnosuchop\n\"unclosed\n",
        "check": ("\x01OpenCheck Відділ\nFiscalLine \"Хліб\" 1000 1250 0 1 0 7\n"
                  "CloseCheckEx 2000 0 0 0\nMoveCash 1 -2147483648\n").encode("utf-8"),
    }


def config_seeds():
    return {
        "full": ("[CurrentConfig]\nSaveToLog=1\nKeepLogFiles=14\nShowSystemTrayIcon=0\n"
                 "BaudRate=57600\n\n[Ports]\nCOM1=/dev/ttyUSB0\nCOM2=/dev/ttyS1\n\n"
                 "[ModePasswords]\nRegistration=000000\nReports=111111\nProgramming=\"22 22\"\n\n"
                 "[RemoteHosts]\nkassa2.local=abcdef0123456789\n\n"
                 "[Automation]\nListenAddress=0.0.0.0\nPort=17654\n"
                 "AllowedOrigins=\"https://a.example, https://b.example\"\n\n"
                 "[About]\nMakerNotice=\"Корвел, Київ\"\n").encode("utf-8"),
        "comments": b"; made by hand\n[CurrentConfig]\nBaudRate=-1\nKeepLogFiles = 4294967295\n",
        "continued": b"[About]\nWebAddress=\"http://x\\\n  y\"\nMailAddress1=a;b\n",
        "damaged": b"[CurrentConfig\nBaudRate\n",
        "empty": b"",
    }


TARGETS = {
    "fuzz_frame_receive": frames_seeds,
    "fuzz_reply_parsers": reply_seeds,
    "fuzz_json_rpc": rpc_seeds,
    "fuzz_script": script_seeds,
    "fuzz_config_store": config_seeds,
}


def main():
    for target, seeds in TARGETS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
