#!/usr/bin/env bash
# The signing hook of the packing (KELVANE_SIGN_CMD, scripts/windows/package.sh)
# proven with osslsigncode: a code-signing certificate made for the run, a sign
# command that signs a file in place with it, checks the signature and notes
# the file; the program packed with it into a folder of its own. Then the
# program, the uninstaller (checked as makensis signed it, before it went into
# the installer) and the installer each carry a signature that verifies
# against the certificate, and the installer still installs and uninstalls.
set -euo pipefail
cd "$(dirname "$0")/../.."
win=${KELVANE_WIN_BUILD_DIR:-build-win}
proof="$PWD/$win/signing"
rm -rf "$proof"
mkdir -p "$proof"
fail() {
  echo "prove-signing: $*" >&2
  exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$proof/key.pem" -out "$proof/cert.pem" \
  -days 2 -subj "/CN=Kelvane test publisher" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2> "$proof/openssl.log" ||
  fail "no certificate: $(cat "$proof/openssl.log")"
cat > "$proof/sign.sh" << SIGN
#!/usr/bin/env bash
set -euo pipefail
osslsigncode sign -certs "$proof/cert.pem" -key "$proof/key.pem" -h sha256 \\
  -n "기초DB 생성" -in "\$1" -out "\$1.signed" > /dev/null
mv "\$1.signed" "\$1"
osslsigncode verify -CAfile "$proof/cert.pem" -in "\$1" > /dev/null
basename "\$1" >> "$proof/signed.log"
SIGN
chmod +x "$proof/sign.sh"

KELVANE_SIGN_CMD="$proof/sign.sh" bash scripts/windows/package.sh "$win" "$proof/out" \
  > "$proof/package.log" 2>&1 || fail "the packing with the sign command failed: $(tail -20 "$proof/package.log")"

# Three files went through the sign command: the program, the uninstaller
# (under makensis's own name for it) and the installer.
signed=$(wc -l < "$proof/signed.log")
[ "$signed" = 3 ] || fail "the sign command signed $signed files, not 3: $(cat "$proof/signed.log")"
grep -qx kelvane-stripped.exe "$proof/signed.log" || fail "the program was not signed"
grep -qx kelvane-setup.exe "$proof/signed.log" || fail "the installer was not signed"
for file in kelvane-stripped.exe kelvane-setup.exe; do
  osslsigncode verify -CAfile "$proof/cert.pem" -in "$proof/out/$file" > "$proof/verify-$file.log" 2>&1 ||
    fail "$file does not verify: $(tail -5 "$proof/verify-$file.log")"
done
# An unsigned file does not verify: the check above can fail.
if osslsigncode verify -CAfile "$proof/cert.pem" -in "$win/kelvane.exe" > /dev/null 2>&1; then
  fail "an unsigned program verified"
fi

# The signed installer still installs (an installer checks its own bytes),
# puts the signed program and a signed uninstaller in place, and uninstalls.
source scripts/windows/wine-env.sh
user_folder() { winepath -u "$(wine cmd /c echo "%$1%" 2> /dev/null | tr -d '\r')" 2> /dev/null; }
install_dir="$(user_folder LOCALAPPDATA)/Programs/Kelvane"
rm -rf "$install_dir"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane' /f > /dev/null 2>&1 || true
wine "$proof/out/kelvane-setup.exe" /S
wineserver -w
cmp -s "$install_dir/kelvane.exe" "$proof/out/kelvane-stripped.exe" ||
  fail "the signed installer did not install the signed program"
osslsigncode verify -CAfile "$proof/cert.pem" -in "$install_dir/uninstall.exe" > "$proof/verify-uninstall.log" 2>&1 ||
  fail "the installed uninstaller does not verify: $(tail -5 "$proof/verify-uninstall.log")"
wine "$install_dir/uninstall.exe" /S
wineserver -w
for _ in $(seq 1 50); do [ -e "$install_dir" ] || break; sleep 0.2; done
[ ! -e "$install_dir" ] || fail "the signed uninstaller left $(ls -A "$install_dir")"
echo "prove-signing: the program, the uninstaller and the installer signed through KELVANE_SIGN_CMD" \
  "with osslsigncode, each verified against the run's certificate; the signed installer installed" \
  "the signed program and uninstaller, which uninstalled it"
