# SPDX-License-Identifier: MIT
# The report read back in a real browser: Debian's chromium driven headless
# through chromedriver and python3-selenium, and checked by tidy.
#   report_browser_test.py CASE AFB120 EXAMPLES
# CASE: console (no console error, every statement present), chart (the
# chart's points equal the day-end balances computed from afb120 json),
# markup (a label holding markup stays text), many (1 000 statements), tidy
# (the page validates), media (a dark scheme, A4 pages in print). Each page is made by `afb120 report FILE... -o OUT`.
# Prints "skipped: REASON" and exits 77 when a reader is missing.
import json
import os
import shutil
import subprocess
import sys
import tempfile
from collections import OrderedDict

SKIP = 77


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# ---------------------------------------------------------------- records

ACCOUNT = {"bank": "12345", "branch": "00011", "number": "00012345678"}


def place(record, start, text):
    """Writes text from 1-based column start."""
    return record[: start - 1] + text + record[start - 1 + len(text):]


def amount_field(cents):
    digits = "%013d" % (abs(cents) // 10)
    return digits + ("}JKLMNOPQR" if cents < 0 else "{ABCDEFGHI")[abs(cents) % 10]


def header(code, account=ACCOUNT):
    record = " " * 120
    record = place(record, 1, code)
    record = place(record, 3, account["bank"])
    record = place(record, 12, account["branch"])
    record = place(record, 17, "EUR")
    record = place(record, 20, "2")
    record = place(record, 22, account["number"])
    return record


def ddmmyy(day):
    """day: (year, month, day)"""
    return "%02d%02d%02d" % (day[2], day[1], day[0] % 100)


def balance(code, cents, day, account=ACCOUNT):
    record = header(code, account)
    record = place(record, 35, ddmmyy(day))
    return place(record, 91, amount_field(cents))


def movement(cents, day, label, code="05", account=ACCOUNT):
    record = header("04", account)
    record = place(record, 33, code)
    record = place(record, 35, ddmmyy(day))
    record = place(record, 43, ddmmyy(day))
    record = place(record, 49, label[:31])
    record = place(record, 82, "0000001")
    return place(record, 91, amount_field(cents))


def complement(qualifier, text, day, account=ACCOUNT):
    record = header("05", account)
    record = place(record, 35, ddmmyy(day))
    record = place(record, 46, qualifier)
    return place(record, 49, text[:70])


def write_lines(path, records):
    with open(path, "wb") as out:
        for record in records:
            out.write(record.encode("latin-1") + b"\n")


def daily_statements(count, per_day, start_cents=100000, gap_every=0,
                     break_every=0):
    """count statements of one day each, from 2024-01-01 on, with per_day
    movements; every gap_every-th skips two days, every break_every-th opens
    at another balance than the last closing."""
    import datetime

    records = []
    day = datetime.date(2024, 1, 1)
    cents = start_cents
    for n in range(count):
        if gap_every and n and n % gap_every == 0:
            day += datetime.timedelta(days=2)
        if break_every and n and n % break_every == 0:
            cents += 1234
        opened = (day.year, day.month, day.day)
        records.append(balance("01", cents, opened))
        for m in range(per_day):
            amount = ((n * 7919 + m * 104729) % 200000) - 90000
            cents += amount
            records.append(movement(amount, opened, "MOVEMENT %d.%d" % (n, m)))
            if m % 3 == 0:
                records.append(complement("LIB", "DETAIL %d" % m, opened))
        records.append(balance("07", cents, opened))
        day += datetime.timedelta(days=1)
    return records


# ---------------------------------------------------------------- running


def make_report(afb120, out, files, extra=()):
    command = [afb120, "report", *extra, *files, "-o", out]
    done = subprocess.run(command, capture_output=True)
    # afb120 exits 1 when a file has an error, after writing the page.
    if done.returncode not in (0, 1) or not os.path.exists(out):
        fail("%s exited %d: %s" % (command, done.returncode, done.stderr))


def statements_from_json(afb120, path):
    done = subprocess.run([afb120, "json", path], capture_output=True)
    if not done.stdout:
        fail("afb120 json %s wrote nothing: %s" % (path, done.stderr))
    return json.loads(done.stdout)["statements"]


def plain_amount(minor, decimals):
    sign = "-" if minor < 0 else ""
    digits = "%0*d" % (decimals + 1, abs(minor))
    if decimals == 0:
        return sign + digits
    return sign + digits[:-decimals] + "." + digits[-decimals:]


def expected_day_ends(statement):
    """The end-of-day balance of each operation date, computed here from the
    json: the opening plus every movement dated that day or before."""
    decimals = statement["decimals"]
    sums = {}
    for m in statement["movements"]:
        if m.get("minor") is None or m.get("operation_date") in (None, ""):
            continue
        sums[m["operation_date"]] = sums.get(m["operation_date"], 0) + m["minor"]
    running = statement["opening"]["minor"]
    ends = OrderedDict()
    for day in sorted(sums):
        running += sums[day]
        ends[day] = plain_amount(running, decimals)
    return ends


def browser(folder):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        skip("python3-selenium is not installed (scripts/install-deps installs it)")
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if chromium is None or driver_path is None:
        skip("chromium or chromium-driver is not installed "
             "(scripts/install-deps installs them)")
    options = Options()
    options.binary_location = chromium
    for argument in ("--headless", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--window-size=1280,1600",
                     "--user-data-dir=" + os.path.join(folder, "profile")):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium refuses root otherwise
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    log = os.path.join(folder, "chromedriver.log")
    try:
        service = Service(executable_path=driver_path, log_output=log)
    except TypeError:  # selenium before 4.11
        service = Service(executable_path=driver_path, log_path=log)
    try:
        return webdriver.Chrome(service=service, options=options)
    except Exception as error:  # the browser would not start here
        skip("chromium does not start headless here: %s" % str(error).splitlines()[0])


def load(driver, path):
    driver.get("file://" + os.path.abspath(path))
    return driver.execute_script("return document.readyState")


def console_errors(driver):
    return [entry for entry in driver.get_log("browser")
            if entry.get("level") in ("SEVERE", "ERROR")]


# ---------------------------------------------------------------- cases


def case_console(afb120, examples, folder):
    files = [os.path.join(examples, name)
             for name in ("statement.afb", "two-accounts.txt", "faulty.txt")]
    series = os.path.join(folder, "series.afb")
    write_lines(series, daily_statements(30, 4, gap_every=7, break_every=11))
    files.append(series)
    page = os.path.join(folder, "report.html")
    make_report(afb120, page, files)
    driver = browser(folder)
    try:
        if load(driver, page) != "complete":
            fail("the page did not finish loading")
        errors = console_errors(driver)
        if errors:
            fail("console errors: %s" % errors)
        resources = driver.execute_script(
            "return performance.getEntriesByType('resource').length")
        if resources != 0:
            fail("the page loaded %d resources" % resources)
        for index, path in enumerate(files, start=1):
            statements = statements_from_json(afb120, path)
            shown = driver.execute_script(
                "return document.querySelectorAll("
                "'section.statement[id^=\"f%d-s\"]').length" % index)
            if shown != len(statements):
                fail("%s: %d statements in json, %d on the page"
                     % (path, len(statements), shown))
            for number in range(1, len(statements) + 1):
                heading = driver.execute_script(
                    "const s = document.getElementById('f%d-s%d');"
                    "return s && s.querySelector('h3').textContent" % (index, number))
                if not heading or not heading.startswith("Statement %d of %d"
                                                         % (number, len(statements))):
                    fail("%s: statement %d has heading %r" % (path, number, heading))
        # The chart's words for gaps and breaks are on the page.
        labels = driver.execute_script(
            "return [...document.querySelectorAll('text.event-label')]"
            ".map(t => t.textContent)")
        if "gap" not in labels or "break" not in labels:
            fail("the series' gaps and breaks are not labelled: %s" % labels)
    finally:
        driver.quit()
    print("ok: no console error; every statement of %d files present" % len(files))


def case_chart(afb120, examples, folder):
    series = os.path.join(folder, "series.afb")
    write_lines(series, daily_statements(40, 6, gap_every=9, break_every=13))
    files = [os.path.join(examples, "two-accounts.txt"), series]
    page = os.path.join(folder, "report.html")
    make_report(afb120, page, files)
    driver = browser(folder)
    try:
        load(driver, page)
        compared = 0
        for index, path in enumerate(files, start=1):
            for number, statement in enumerate(statements_from_json(afb120, path),
                                               start=1):
                points = driver.execute_script(
                    "const g = document.querySelector("
                    "'g.statement[data-statement=\"f%d-s%d\"]');"
                    "if (!g) return null;"
                    "return [...g.querySelectorAll('circle.day')].map(c => ["
                    "c.getAttribute('data-day'), c.getAttribute('data-balance'),"
                    "c.getBoundingClientRect().top])" % (index, number))
                if points is None:
                    fail("%s: statement %d has no chart" % (path, number))
                expected = expected_day_ends(statement)
                read_back = OrderedDict((day, value) for day, value, _ in points)
                if read_back != expected:
                    fail("%s: statement %d: chart %s, json %s"
                         % (path, number, dict(read_back), dict(expected)))
                compared += len(points)
        # Drawn where their balance says: a higher balance sits higher up
        # within one chart (the chart of the series, its one account).
        drawn = driver.execute_script(
            "return [...document.querySelectorAll("
            "'g.statement[data-statement^=\"f2-\"] circle.day')].map(c => ["
            "parseFloat(c.getAttribute('data-balance')),"
            "c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2])")
        for (b1, y1), (b2, y2) in zip(drawn, drawn[1:]):
            if (b1 - b2) * (y2 - y1) < 0:
                fail("balance %s drawn at %s but %s at %s" % (b1, y1, b2, y2))
    finally:
        driver.quit()
    print("ok: %d day points equal the json's end-of-day balances" % compared)


def case_markup(afb120, examples, folder):
    hostile = os.path.join(folder, "<b>markup<i>.afb")
    day = (2024, 3, 5)
    write_lines(hostile, [
        balance("01", 100000, (2024, 3, 1)),
        movement(2500, day, "<script>alert(1)</script>"),
        complement("LIB", "<img src=x onerror=alert(2)> & \"quotes\"", day),
        movement(-500, day, "</table><h1>X</h1>"),
        balance("07", 102000, (2024, 3, 15)),
    ])
    page = os.path.join(folder, "report.html")
    make_report(afb120, page, [hostile])
    driver = browser(folder)
    try:
        load(driver, page)
        found = driver.execute_script(
            "return {scripts: document.scripts.length,"
            " images: document.images.length,"
            " bold: document.querySelectorAll('b, i').length,"
            " headings: document.querySelectorAll('h1').length,"
            " text: document.body.textContent}")
        if found["scripts"] or found["images"] or found["bold"] or found["headings"] != 1:
            fail("markup from the file became elements: %s"
                 % {k: v for k, v in found.items() if k != "text"})
        for text in ("<script>alert(1)</script>",
                     "<img src=x onerror=alert(2)> & \"quotes\"",
                     "</table><h1>X</h1>", "<b>markup<i>.afb"):
            if text not in found["text"]:
                fail("%r is not on the page as text" % text)
        errors = console_errors(driver)
        if errors:
            fail("console errors: %s" % errors)
    finally:
        driver.quit()
    print("ok: markup from the file stays text")


def case_many(afb120, examples, folder):
    many = os.path.join(folder, "many.afb")
    write_lines(many, daily_statements(1000, 12, gap_every=50, break_every=200))
    page = os.path.join(folder, "report.html")
    make_report(afb120, page, [many])
    size = os.path.getsize(page)
    if size > 6 * 1024 * 1024:
        fail("the page of 1 000 statements takes %d bytes" % size)
    driver = browser(folder)
    try:
        load(driver, page)
        counts = driver.execute_script(
            "return [document.querySelectorAll('section.statement').length,"
            " document.querySelectorAll('circle.day').length,"
            " document.querySelectorAll('tr.more').length]")
        if counts[0] != 1000 or counts[1] != 1000:
            fail("statements and day points: %s" % counts)
        if console_errors(driver):
            fail("console errors: %s" % console_errors(driver))
    finally:
        driver.quit()
    print("ok: 1 000 statements in %d bytes, %d tables summarised" % (size, counts[2]))


def case_tidy(afb120, examples, folder):
    tidy = shutil.which("tidy")
    if tidy is None:
        skip("tidy is not installed (scripts/install-deps installs it)")
    series = os.path.join(folder, "series.afb")
    write_lines(series, daily_statements(20, 3, gap_every=5, break_every=7))
    hostile = os.path.join(folder, "hostile.afb")
    write_lines(hostile, [balance("01", 0, (2024, 3, 1)),
                          movement(100, (2024, 3, 2), "<script>&\"'"),
                          "XX NOT A RECORD", balance("07", 50, (2024, 3, 3))])
    inputs = [[os.path.join(examples, "statement.afb")],
              [os.path.join(examples, n) for n in
               ("two-accounts.txt", "faulty.txt")] + [series, hostile]]
    for locale in ("en", "fr"):
        for files in inputs:
            page = os.path.join(folder, "report-%s.html" % locale)
            make_report(afb120, page, files, ["--locale", locale])
            done = subprocess.run([tidy, "-q", "-e", page], capture_output=True,
                                  text=True)
            if done.returncode != 0:
                fail("tidy on the report of %s (%s): %s"
                     % (files, locale, done.stderr))
    print("ok: tidy finds neither error nor warning")


def case_media(afb120, examples, folder):
    import base64
    import re

    page = os.path.join(folder, "report.html")
    make_report(afb120, page, [os.path.join(examples, "two-accounts.txt")])
    driver = browser(folder)
    try:
        colours = {}
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": scheme}]})
            load(driver, page)
            colours[scheme] = driver.execute_script(
                "const b = getComputedStyle(document.body);"
                "const line = document.querySelector('svg .steps');"
                "return [b.backgroundColor, b.color,"
                " getComputedStyle(line).stroke]")
        if colours["light"] == colours["dark"]:
            fail("the dark scheme changes nothing: %s" % colours)
        if colours["dark"][0] in ("rgb(255, 255, 255)", "rgba(0, 0, 0, 0)"):
            fail("the dark scheme keeps a light background: %s" % colours)
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        load(driver, page)
        pdf = base64.b64decode(driver.execute_cdp_cmd(
            "Page.printToPDF", {"preferCSSPageSize": True})["data"])
        boxes = set(re.findall(rb"MediaBox \[([^\]]*)\]", pdf))
        for box in boxes:
            width, height = (float(v) for v in box.split()[2:4])
            # A4 is 595 x 842 points.
            if abs(width - 595.3) > 1 or abs(height - 841.9) > 1:
                fail("a printed page is %s x %s points, not A4" % (width, height))
        if not boxes:
            fail("the printed page has no page box")
    finally:
        driver.quit()
    print("ok: a dark scheme (%s on %s) and A4 pages in print"
          % (colours["dark"][1], colours["dark"][0]))


CASES = {"console": case_console, "chart": case_chart, "markup": case_markup,
         "many": case_many, "tidy": case_tidy, "media": case_media}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print("usage: report_browser_test.py %s AFB120 EXAMPLES"
              % "|".join(CASES))
        return 2
    folder = tempfile.mkdtemp(prefix="report-test-")
    try:
        CASES[sys.argv[1]](sys.argv[2], sys.argv[3], folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
