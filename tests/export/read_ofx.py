#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Reads an OFX file with python3-ofxparse and prints, for the tests, one line
# per statement and one per transaction:
#   S|BANKID|BRANCHID|ACCTID|CURDEF|BALAMT|DTASOF|DTSTART|DTEND
#   T|DTPOSTED|DTUSER|TRNAMT|FITID|TRNTYPE|NAME|CHECKNUM
# Exits 3, saying why, when ofxparse is missing; 1 when the file fails.
import sys
import warnings

try:
    import ofxparse
except ImportError:
    print("python3-ofxparse is not installed")
    sys.exit(3)

warnings.filterwarnings("ignore")


def day(when):
    return when.strftime("%Y%m%d") if when else "-"


with open(sys.argv[1], "rb") as source:
    ofx = ofxparse.OfxParser.parse(source)
for account in ofx.accounts:
    s = account.statement
    print("|".join(["S", account.routing_number, account.branch_id,
                    account.account_id, s.currency.upper(), str(s.balance),
                    day(s.balance_date), day(s.start_date), day(s.end_date)]))
    for t in s.transactions:
        print("|".join(["T", day(t.date), day(t.user_date), str(t.amount),
                        t.id, t.type.upper(), t.payee or "",
                        t.checknum or ""]))
