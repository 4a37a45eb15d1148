#!/usr/bin/env bash
# Stage: Kelvaro.exe and kelvaro-cli.exe cross-built with mingw-w64 (64- and
# 32-bit) and their suites run under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash tools/windows-test
