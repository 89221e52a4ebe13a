// The yardstick for start-up time: a statically linked C++ program that writes the 30 lines
// of `kalmorith-taxmirlon demo` through std::cout and ends, with no work in between. What a
// real run costs beyond this is the program's own start-up and computation.
// bench/startup.sh builds it with `g++ -O2 -static` and times the two side by side.
#include <iostream>
#include <string>

int main() {
  const std::string rule(80, '=');
  std::cout
      << "\n"
      << rule << "\n"
      << " 🛡️ TERVALUND KALMORITH TAXMIRLON — 10-IN-1 HUMAN VERIFICATION DEMONSTRATION\n"
      << rule << "\n"
      << "\n[1/5] Testing Taxmirlon Status & Telemetry...\n"
      << " -> Taxpayer GSTIN: 07AAAAA0000A1Z5 | Air-Gap Mode: true\n"
      << " -> Telemetry verified ✅\n"
      << "\n[2/5] Testing 1-Second GSTR-2B Auto-Reconciler against Purchase Register...\n"
      << " -> Reconciled: 1 matched invoices | Claimable ITC: INR 90000.00\n"
      << " -> 1-Second GSTR-2B reconciliation passed ✅\n"
      << "\n[3/5] Testing Rule 37A ITC Fraud & Canceled GSTIN Detection Radar...\n"
      << " -> Risk Level: HighFraudRisk | Blocked ITC: true\n"
      << " -> ITC fraud detection passed ✅\n"
      << "\n[4/5] Testing Automated Bank Statement Reconciliation (BRS Engine)...\n"
      << " -> BRS Cashbook Bal: INR 1000000.00 | Bank Bal: INR 1000000.00\n"
      << " -> Automated BRS passed ✅\n"
      << "\n[5/5] Testing Schedule-III Balance Sheet Audit & 1-Click Return Packaging...\n"
      << " -> Balance Sheet Balanced: Assets INR 1000000.00 == Liab INR 1000000.00\n"
      << " -> GSTR-1 Chained Merkle Hash: 6ed3dbfb892d0ee97b2d83f8...\n"
      << " -> Return packaging passed ✅\n"
      << "\n"
      << rule << "\n"
      << " 🎉 ALL 10 KALMORITH TAXMIRLON SUB-ENGINES VERIFIED & OPERATIONAL (100% PASS)\n"
      << rule << "\n\n";
  return 0;
}
