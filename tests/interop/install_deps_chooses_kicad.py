#!/usr/bin/python3
# scripts/install-deps test finds KiCad 9 where Debian has it: its dry run, shown a machine in a temporary folder
# (an os-release, a folder as /etc/apt, the installed KiCad's version), must print exactly what it would write and
# run, take the address of a new backports suite from the machine's active Debian source, and change nothing.
import os
import subprocess
import sys
import tempfile

BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nNAME="Debian GNU/Linux"\nVERSION_ID="12"\n' \
           'VERSION="12 (bookworm)"\nVERSION_CODENAME=bookworm\nID=debian\n'
TRIXIE = 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nVERSION_ID="13"\nVERSION_CODENAME=trixie\nID=debian\n'
FORKY = 'PRETTY_NAME="Debian GNU/Linux forky/sid"\nVERSION_CODENAME=forky\nID=debian\n'
BULLSEYE = 'PRETTY_NAME="Debian GNU/Linux 11 (bullseye)"\nVERSION_ID="11"\nVERSION_CODENAME=bullseye\nID=debian\n'
UBUNTU = 'PRETTY_NAME="Ubuntu 24.04.1 LTS"\nVERSION_ID="24.04"\nVERSION_CODENAME=noble\nID=ubuntu\n' \
         'ID_LIKE=debian\n'

# A deb822 file as a Debian image has it: the snapshot's address commented out, the mirror's active, and the
# security archive's stanza first.
DEB822 = """Types: deb
# http://snapshot.debian.org/archive/debian-security/20250520T000000Z
URIs: http://security.example.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
#URIs: http://snapshot.example.org/debian
URIs: http://mirror.example.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
ONE_LINE = """# deb http://old.example.com/debian bookworm main
deb http://security.example.org/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/local.gpg] http://ftp.example.net/debian bookworm main contrib
deb-src http://src.example.net/debian bookworm main
"""
# A keyring written into the stanza, its lines continuing the field (one of them looks like a field).
INLINE_KEY = """Types: deb
URIs:http://keyed.example.org/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 Comment: URIs: http://wrong.example.org/debian
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----
"""
BACKPORTS_822 = """Types: deb deb-src
URIs: http://mirror.example.org/debian
Suites: bookworm-backports
Components: main
"""
DISABLED_BACKPORTS = """Enabled: no
Types: deb
URIs: http://mirror.example.org/debian
Suites: bookworm-backports
Components: main
"""
OTHER = """Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
"""

INSTALL = "would run: env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends"
UPDATE = "would run: apt-get update"


def added(address, keyring="/usr/share/keyrings/debian-archive-keyring.gpg"):
    return ["would write {apt}/sources.list.d/bookworm-backports.sources:", "Types: deb", "URIs: " + address,
            "Suites: bookworm-backports", "Components: main"] + (["Signed-By: " + keyring] if keyring else [])


# name, os-release, files below the apt folder, installed KiCad, exit code, what is printed from "KiCad" on (or
# the sentence a stop says)
CASES = [
    ("deb822 with a snapshot comment, KiCad 6", BOOKWORM, {"sources.list.d/debian.sources": DEB822}, "6.0.11", 0,
     ["KiCad 6.0.11 is below 9: adding bookworm-backports at http://mirror.example.org/debian for KiCad 9",
      *added("http://mirror.example.org/debian"), UPDATE, INSTALL + " -t bookworm-backports kicad"]),
    ("one-line sources.list, KiCad missing", BOOKWORM, {"sources.list": ONE_LINE}, "", 0,
     ["KiCad is not installed: adding bookworm-backports at http://ftp.example.net/debian for KiCad 9",
      *added("http://ftp.example.net/debian", "/usr/share/keyrings/local.gpg"), UPDATE,
      INSTALL + " -t bookworm-backports kicad"]),
    ("a keyring in the stanza", BOOKWORM, {"sources.list.d/debian.sources": INLINE_KEY}, "6.0.11", 0,
     ["KiCad 6.0.11 is below 9: adding bookworm-backports at http://keyed.example.org/debian for KiCad 9",
      *added("http://keyed.example.org/debian", None), UPDATE, INSTALL + " -t bookworm-backports kicad"]),
    ("backports already in deb822", BOOKWORM, {"sources.list.d/debian.sources": DEB822,
                                               "sources.list.d/backports.sources": BACKPORTS_822}, "6.0.11", 0,
     ["KiCad 6.0.11 is below 9: installing KiCad 9 from the configured bookworm-backports", UPDATE,
      INSTALL + " -t bookworm-backports kicad"]),
    ("backports already in a one-line file", BOOKWORM, {
        "sources.list": ONE_LINE,
        "sources.list.d/backports.list": "deb http://ftp.example.net/debian bookworm-backports main\n"}, "", 0,
     ["KiCad is not installed: installing KiCad 9 from the configured bookworm-backports", UPDATE,
      INSTALL + " -t bookworm-backports kicad"]),
    ("backports disabled elsewhere", BOOKWORM, {"sources.list.d/debian.sources": DEB822,
                                                "sources.list.d/old.sources": DISABLED_BACKPORTS}, "6.0.11", 0,
     ["KiCad 6.0.11 is below 9: adding bookworm-backports at http://mirror.example.org/debian for KiCad 9",
      *added("http://mirror.example.org/debian"), UPDATE, INSTALL + " -t bookworm-backports kicad"]),
    ("our backports file disabled", BOOKWORM, {"sources.list.d/debian.sources": DEB822,
                                               "sources.list.d/bookworm-backports.sources": DISABLED_BACKPORTS},
     "6.0.11", 1, "KiCad 9 comes from bookworm-backports on Debian 12; {apt}/sources.list.d/bookworm-backports"
     ".sources is there but holds no active entry for it: enable it, or remove it to have one added."),
    ("no Debian source", BOOKWORM, {"sources.list.d/node.sources": OTHER}, "6.0.11", 1,
     "KiCad 9 comes from bookworm-backports on Debian 12, but no active Debian source for bookworm is configured "
     "in {apt} to take its address from; add bookworm-backports yourself."),
    ("KiCad 9 there", BOOKWORM, {"sources.list.d/debian.sources": DEB822}, "9.0.8+dfsg-1~bpo12+1", 0,
     ["KiCad 9.0.8+dfsg-1~bpo12+1 is installed"]),
    ("KiCad 10 there", TRIXIE, {}, "10.0.0-1", 1,
     "KiCad 10.0.0-1 is installed; the tests read KiCad files with KiCad 9 (9.0.x), whose Python module they use."),
    ("Debian 13", TRIXIE, {"sources.list.d/debian.sources": DEB822.replace("bookworm", "trixie")}, "", 0,
     ["KiCad is not installed: installing KiCad from Debian 13", UPDATE, INSTALL + " kicad"]),
    ("Debian testing", FORKY, {}, "8.0.8-1", 0,
     ["KiCad 8.0.8-1 is below 9: installing KiCad from Debian forky", UPDATE, INSTALL + " kicad"]),
    ("Debian 11", BULLSEYE, {"sources.list": ONE_LINE.replace("bookworm", "bullseye")}, "5.1.9", 1,
     "The tests need KiCad 9, which Debian carries from Debian 12 on (in bookworm-backports) and in main from "
     "Debian 13; Debian GNU/Linux 11 (bullseye) has none."),
    ("another system", UBUNTU, {"sources.list": "deb http://archive.ubuntu.com/ubuntu noble main\n"}, "", 1,
     "The tests need KiCad 9, which this script installs on Debian 12 (from bookworm-backports) and Debian 13 or "
     "later; on Ubuntu 24.04.1 LTS install KiCad 9.0.x with its Python module for /usr/bin/python3 yourself."),
    ("no os-release", None, {}, "", 1,
     "The tests need KiCad 9, which this script installs on Debian 12 (from bookworm-backports) and Debian 13 or "
     "later; on this system install KiCad 9.0.x with its Python module for /usr/bin/python3 yourself."),
]


def snapshot(folder):
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            found[path] = open(path, "rb").read()
    return found


def main():
    script = sys.argv[1]
    failures = []
    for name, os_release, files, kicad, code, expected in CASES:
        with tempfile.TemporaryDirectory(prefix="tessoval-install-deps-") as folder:
            apt = os.path.join(folder, "apt")
            os.makedirs(os.path.join(apt, "sources.list.d"))
            for path, text in files.items():
                with open(os.path.join(apt, path), "w") as out:
                    out.write(text)
            release = os.path.join(folder, "os-release")
            if os_release is not None:
                with open(release, "w") as out:
                    out.write(os_release)
            before = snapshot(folder)
            environment = dict(os.environ, TESSOVAL_OS_RELEASE=release, TESSOVAL_APT_DIR=apt,
                               TESSOVAL_KICAD_VERSION=kicad)
            result = subprocess.run([script, "--dry-run", "test"], env=environment, capture_output=True, text=True,
                                    timeout=60)
            lines = result.stdout.splitlines()
            printed = next((lines[i:] for i, line in enumerate(lines) if line.startswith("KiCad")), [])
            if isinstance(expected, list):
                wanted, said = [line.replace("{apt}", apt) for line in expected], printed
            else:
                wanted, said = [expected.replace("{apt}", apt)], result.stderr.splitlines()
            if result.returncode != code or said != wanted:
                failures.append("%s: exit %d, not %d; said\n  %s\nnot\n  %s" % (
                    name, result.returncode, code, "\n  ".join(said), "\n  ".join(wanted)))
            if snapshot(folder) != before:
                failures.append("%s: the dry run changed the machine's files" % name)
    # The stand-ins describe another machine: without the dry run they are refused before anything is done.
    result = subprocess.run([script, "test"], env=dict(os.environ, TESSOVAL_APT_DIR="/nonexistent"),
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 2 or "for --dry-run only" not in result.stderr:
        failures.append("a stand-in without --dry-run: exit %d, %s" % (result.returncode, result.stderr))
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("the dry run chose KiCad 9's source rightly on %d machines" % len(CASES))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
