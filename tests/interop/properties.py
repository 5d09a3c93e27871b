# A reader script checks several properties, each its own test entry:
#   script --list                     the names of its properties, one a line
#   script CONVERTER [PROPERTY...]    checks those (all when none is named), each in a folder of its own
# A property is a function (converter, folder, failures) that appends a sentence for everything found wrong.
import sys
import tempfile


def main(properties):
    """Runs the properties named on the command line; returns the exit code."""
    if sys.argv[1:] == ["--list"]:
        print("\n".join(properties))
        return 0
    if len(sys.argv) < 2:
        print("usage: %s CONVERTER [PROPERTY...] | --list" % sys.argv[0], file=sys.stderr)
        return 2
    converter, chosen = sys.argv[1], sys.argv[2:] or list(properties)
    unknown = [name for name in chosen if name not in properties]
    if unknown:
        print("no such property: %s (there are %s)" % (", ".join(unknown), ", ".join(properties)), file=sys.stderr)
        return 2
    failures = []
    for name in chosen:
        with tempfile.TemporaryDirectory(prefix="tessoval-%s-" % name) as folder:
            before = len(failures)
            properties[name](converter, folder, failures)
            if len(failures) == before:
                print("%s: holds" % name)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0
