"""Check lines for the end-to-end scripts that are not unittest cases: each
check printed as it is made, the failed ones kept for the summary."""


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        """Prints the check and returns whether it held."""
        print(f"  {'ok  ' if ok else 'FAIL'} {what}")
        if not ok:
            self.failures.append(what)
        return bool(ok)

    def summary(self):
        """Prints the script's result as that of one test and returns its
        exit status: 0 when every check held."""
        print(f"{0 if self.failures else 1} passed, {1 if self.failures else 0} failed")
        return 1 if self.failures else 0
