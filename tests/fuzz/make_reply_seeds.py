#!/usr/bin/env python3
"""Captures real replies of kelvane-office as seeds of the reply fuzzer.

Usage: make_reply_seeds.py <kelvane-office> <corpus folder>

Starts the server on free loopback ports in a scratch folder, signs in, saves a
small base DB of both systems, fetches it back, searches the catalogue, lists
zone addresses and the auto-registration lists, and does it again with some of
the server's faults switched on. Each reply becomes one file: its first byte is
the number of the reader that the fuzzer gives it (see reply_fuzzer.cpp), the
rest is the body as received. Long lists are cut to a few rows by asking for
small zones, so the corpus stays small.
"""
import datetime
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

ENVELOPE, FETCH_JIBUN, FETCH_ROAD, SAVE, DOWNLOAD_JIBUN, DOWNLOAD_ROAD = range(6)
CATALOGUE_JIBUN, CATALOGUE_ROAD, SIGN_IN, AUTO_REGISTRATION = range(6, 10)
# SIGN_IN + 10: the administrator-app sign-in, which also reads `centerid`.

LOAD = "/appdata/kelvane/kelvaneload.asp"
EDIT = "/appdata/kelvane/kelvaneedit.asp"
EDIT2 = "/appdata/kelvane/kelvaneedit2.asp"
ADDADDR = "/appdata/_public/addaddrload.asp"
ADMIN = "/app.toran.delivery/app.address.load.php"
ADDRESS_DB = "/app.toran.kr/app.load.php"


class Office:
    def __init__(self, program, folder, faults=()):
        args = [program, "--http-port", "0", "--https-port", "0", "--admin-port", "0",
                "--db", os.path.join(folder, "office.db"),
                "--cert-dir", os.path.join(folder, "certs"),
                "--update-dir", os.path.join(folder, "update")]
        for fault in faults:
            args += ["--fault", fault]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if "listening" not in line:
            raise RuntimeError("kelvane-office did not start: " + line)
        ports = dict(part.split("=") for part in line.split() if "=" in part)
        self.http = "http://127.0.0.1:" + ports["http"]
        self.https = "https://127.0.0.1:" + ports["https"]
        self.admin = "https://127.0.0.1:" + ports["admin"]
        self.tls = ssl.create_default_context(cafile=os.path.join(folder, "certs", "ca.pem"))

    def stop(self):
        self.process.terminate()
        self.process.wait(10)

    def post(self, base, path, key1, **params):
        key2 = datetime.date.today().strftime("%Y%m%d")
        fields = [("key1", key1), ("key2", key2)] + sorted(
            params.items(), key=lambda kv: int(kv[0][5:]))
        body = urllib.parse.urlencode(fields).encode()
        request = urllib.request.Request(base + path, data=body, method="POST")
        context = self.tls if base.startswith("https") else None
        try:
            with urllib.request.urlopen(request, timeout=30, context=context) as reply:
                return reply.read()
        except urllib.error.HTTPError as error:
            return error.read()
        except Exception:  # a cut reply: whatever arrived is not kept by urllib
            return b""


def rows(*rows_of_fields):
    return "".join("|".join(fields) + "||" for fields in rows_of_fields)


def capture(office, out, tag, seen):
    def keep(reader, name, body):
        # A fault that does not touch this command gives the plain reply again.
        if (reader, body) in seen:
            return
        seen.add((reader, body))
        with open(os.path.join(out, "%d-%s-%s" % (reader, tag, name)), "wb") as f:
            f.write(bytes([reader]) + body)

    keep(SIGN_IN, "companyload", office.post(office.https, LOAD, "companyload",
                                             param1="demo", param2="demo"))
    keep(SIGN_IN, "companyload-refused", office.post(office.https, LOAD, "companyload",
                                                     param1="demo", param2="wrong"))
    keep(SIGN_IN + 10, "login", office.post(office.admin, ADMIN, "login",
                                       param1="admin", param2="demo"))

    zones = rows(["A0001", "서울특별시 강남구 역삼동", "서울특별시", "강남구", "역삼동", "x"],
                 ["A0002", "경기도 고양시 덕양구 행신동", "경기도", "고양시 덕양구", "행신동", "x"])
    groups = rows(["1", "아파트"], ["2", "모텔/호텔"], ["3", "오피스텔"])
    details = rows(["JUA0001", "0001", "역삼래미안", "754-1", "1"],
                   ["JUA0001", "0002", "개나리아파트", "707-3", "0"],
                   ["JUA0002", "0001", "햇빛마을", "1234", "1"])
    keep(SAVE, "zoneaddresssave", office.post(office.http, EDIT2, "zoneaddresssave", param1="demo",
                                              param7="127.0.0.1", param8=zones, param10=groups))
    keep(SAVE, "zonedetailsave", office.post(office.http, EDIT2, "zonedetailsave", param1="demo",
                                             param6="켈베인 데모점", param7="127.0.0.1",
                                             param9=details))
    road_zones = rows(["A0001", "서울특별시 강남구 테헤란로", "서울특별시", "강남구", "x", "x"])
    road_details = rows(["ROA0001", "0001", "역삼타워", "x", "테헤란로", "152", "1"],
                        ["ROA0001", "0002", "한빛빌딩", "역삼동", "논현로", "85", "0"])
    keep(SAVE, "kelvanesave", office.post(office.http, EDIT, "kelvanesave", param1="demo",
                                          param6="켈베인 데모점", param7="127.0.0.1",
                                          param8=road_zones, param9=road_details,
                                          param10=groups))
    keep(FETCH_JIBUN, "zoneaddresslist", office.post(office.http, LOAD, "zoneaddresslist",
                                                     param4="demo"))
    keep(FETCH_ROAD, "kelvanelist", office.post(office.http, LOAD, "kelvanelist", param4="demo"))

    keep(CATALOGUE_JIBUN, "gugunlist", office.post(office.http, ADDRESS_DB, "gugunlist",
                                                   param1="demo", param2="jibun",
                                                   param3="서울 중구"))
    keep(CATALOGUE_ROAD, "gugunlist", office.post(office.http, ADDRESS_DB, "gugunlist",
                                                  param1="demo", param2="road",
                                                  param3="울릉"))
    keep(DOWNLOAD_JIBUN, "addresslist", office.post(office.http, ADDRESS_DB, "addresslist",
                                                    param1="demo", param2="jibun",
                                                    param3="서울특별시", param4="중구",
                                                    param5="신당동", param6=""))
    keep(DOWNLOAD_ROAD, "addresslist", office.post(office.http, ADDRESS_DB, "addresslist",
                                                   param1="demo", param2="road",
                                                   param3="서울특별시", param4="중구",
                                                   param5="신당동"))

    keep(AUTO_REGISTRATION, "zonemasterlist", office.post(office.http, LOAD, "zonemasterlist",
                                                          param4="demo"))
    keep(AUTO_REGISTRATION, "zonedetaillist", office.post(office.http, LOAD, "zonedetaillist",
                                                          param4="demo", param6="A0001|"))
    keep(AUTO_REGISTRATION, "jibunchangelist", office.post(office.http, ADDADDR,
                                                           "jibunchangelist", param4="demo",
                                                           param6=""))
    keep(ENVELOPE, "refused", office.post(office.http, LOAD, "zoneaddresslist", param4="nobody"))


def main():
    program, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    runs = [("plain", ()),
            ("numbers", ("numbers",)),
            ("notjson", ("notjson:zoneaddresslist", "notjson:gugunlist")),
            ("truncated", ("truncated",)),
            ("html500", ("html500:addresslist",)),
            ("rowsempty", ("rows-empty:kelvanelist", "rows-empty:addresslist")),
            ("results2", ("results-2-records-0",))]
    seen = set()
    for tag, faults in runs:
        folder = tempfile.mkdtemp(prefix="kelvane-seeds-")
        office = Office(program, folder, faults)
        try:
            capture(office, out, tag, seen)
        finally:
            office.stop()
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
