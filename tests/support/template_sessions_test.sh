#!/usr/bin/env bash
# No test opens a session on a template database: every test copies the templates (CREATE DATABASE ...
# TEMPLATE), and a copy fails while any other session is on its template, however short. Only the support
# code that makes and copies them names them.
# Usage: template_sessions_test.sh TESTS_DIR
set -euo pipefail
tests=${1:?usage: template_sessions_test.sh TESTS_DIR}
found=$(grep -rnE 'TemplateName\(|vey_tpl_' "$tests" --include='*.cpp' --include='*.h' --include='*.sh' |
  grep -vE '^[^:]*/support/(TestDb\.(cpp|h)|MakeTemplates\.cpp|template_sessions_test\.sh):' || true)
if [[ -n $found ]]; then
  echo "FAIL: a template database named outside the support code (open a copy of it instead):"
  echo "$found"
  exit 1
fi
echo "template sessions: ok"
