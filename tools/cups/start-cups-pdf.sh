#!/usr/bin/env bash
# Starts the print system with the PDF queue "FormpenPDF" (cups-pdf) that the
# printing tests print on; its files land in /var/spool/cups-pdf/formpen.
# Safe to run again. Without root or without the packages it does nothing, and
# the tests that need the queue skip.
set -u
out=/var/spool/cups-pdf/formpen
if ! command -v cupsd >/dev/null || [ ! -e /usr/lib/cups/backend/cups-pdf ]; then
  echo "cups-pdf: not installed"; exit 0
fi
if [ "$(id -u)" -ne 0 ]; then echo "cups-pdf: needs root"; exit 0; fi
mkdir -p "$out" && chmod 1777 "$out"
grep -q "^Out $out\$" /etc/cups/cups-pdf.conf || sed -i "s|^Out .*|Out $out|" /etc/cups/cups-pdf.conf
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  cupsd
  for _ in $(seq 50); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.2; done
fi
if ! lpstat -p FormpenPDF >/dev/null 2>&1; then
  lpadmin -p FormpenPDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd || exit 0
fi
echo "cups-pdf: queue FormpenPDF, files in $out"
