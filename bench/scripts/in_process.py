"""The in-process figures: runs lightbar_bench (Google Benchmark) and reads its JSON."""

import json
import subprocess


def run_bench(binary, min_time=None):
    argv = [binary, "--benchmark_format=json"]
    if min_time is not None:
        argv.append(f"--benchmark_min_time={min_time}")
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{binary} failed:\n{done.stderr}")
    report = json.loads(done.stdout)
    results = {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            raise RuntimeError(f"{b['name']}: {b.get('error_message')}")
        results[b["name"]] = b
    return report.get("context", {}), results


def seconds(result):
    """Real time of one iteration, in seconds."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[result.get("time_unit", "ns")]
    return result["real_time"] * scale
