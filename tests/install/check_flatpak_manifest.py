#!/usr/bin/env python3
"""Checks the form of the Flatpak manifest, which cannot be built here (no runtime can be
fetched): it parses as YAML, builds this tree on the KDE runtime under the build's id, runs
a program the package installs, and names every package the build looks for.
    check_flatpak_manifest.py MANIFEST SOURCE_DIR APP_ID
"""
import pathlib
import re
import sys

import yaml


def main():
    manifest_path, source_dir, app_id = (pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]),
                                         sys.argv[3])
    problems = []
    with open(manifest_path, encoding="utf-8") as f:
        manifest = yaml.safe_load(f)
    if not isinstance(manifest, dict):
        sys.exit(f"FAIL: {manifest_path.name} is not a YAML mapping")

    def expect(key, wanted):
        if manifest.get(key) != wanted:
            problems.append(f"{key} is {manifest.get(key)!r}, not {wanted!r}")

    expect("id", app_id)
    if manifest_path.name != app_id + ".yml":
        problems.append(f"the manifest's file is not named {app_id}.yml")
    expect("runtime", "org.kde.Platform")
    expect("sdk", "org.kde.Sdk")
    expect("command", "vellinor")
    if not re.fullmatch(r"6\.\d+", str(manifest.get("runtime-version", ""))):
        problems.append("runtime-version is not a Qt 6 KDE runtime")
    if "--share=network" not in manifest.get("finish-args", []):
        problems.append("the sandbox has no network")

    modules = manifest.get("modules") or []
    ours = [m for m in modules if isinstance(m, dict) and m.get("name") == "vellinor"]
    if len(ours) != 1:
        problems.append("no single module named vellinor")
    else:
        module = ours[0]
        if module.get("buildsystem") not in ("cmake", "cmake-ninja"):
            problems.append("the vellinor module is not built with CMake")
        if f"-DVELLINOR_APP_ID={app_id}" not in module.get("config-opts", []):
            problems.append("the vellinor module does not set VELLINOR_APP_ID to the id")
        dirs = [s for s in module.get("sources", []) if s.get("type") == "dir"]
        tree = (manifest_path.parent / dirs[0]["path"]).resolve() if dirs else None
        if tree is None or tree != source_dir.resolve():
            problems.append("the vellinor module does not build this tree")

    # Every package the product's build looks for is named among the dependencies.
    named = " ".join(str(d.get("name", "")) for d in manifest.get("x-vellinor-dependencies", []))
    wanted = set()
    for cmake_file in (source_dir / "src").rglob("CMakeLists.txt"):
        for match in re.finditer(r"find_package\((\w+)([^)]*)\)", cmake_file.read_text()):
            package, rest = match.groups()
            if package == "Qt6":
                components = re.search(r"COMPONENTS\s+([\w\s]+?)\s+REQUIRED", rest)
                wanted.update(components.group(1).split() if components else [])
            else:
                wanted.add(package)
    for package in sorted(wanted):
        if not re.search(r"\b" + re.escape(package) + r"\b", named):
            problems.append(f"the dependency {package} is not named")

    for problem in problems:
        print(f"FAIL: Flatpak manifest: {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
