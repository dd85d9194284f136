#!/usr/bin/env bash
# Checks the repository host's workflow file: it parses as YAML, and every script it runs
# exists and is executable, so that a push or a tag never meets a name that went away.
# Usage: scripts/check-workflow.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh python3 python3-yaml
for workflow in .github/workflows/*.yml; do
  python3 - "$workflow" <<'PY'
import re
import sys

import yaml

path = sys.argv[1]
with open(path, encoding="utf-8") as file:
    document = yaml.safe_load(file)
jobs = document.get("jobs") if isinstance(document, dict) else None
if not jobs:
    sys.exit(f"check-workflow: {path} has no jobs")
named = set()
for job in jobs.values():
    for step in job.get("steps", []):
        named.update(re.findall(r"scripts/[A-Za-z0-9_.-]+", step.get("run", "")))
if not named:
    sys.exit(f"check-workflow: {path} runs no script")
for script in sorted(named):
    print(script)
PY
done | sort -u | while read -r script; do
  if [ ! -x "$script" ]; then
    echo "check-workflow: the workflow runs $script, which is not an executable file here" >&2
    exit 1
  fi
  echo "check-workflow: $script is there"
done
