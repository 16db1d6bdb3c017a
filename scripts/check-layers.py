#!/usr/bin/env python3
"""Fails when an include reaches up a layer or across the plug-in boundary.

Each top-level folder may include only its own headers and those of the
folders before it in LAYERS (the order of the root CMakeLists.txt). The feed
plug-ins, and the contract headers they are given, see of core/ only
core/contract/. Inside the chart engine the axes and the viewport models see
the chart control only through chart/ChartAxisHost.h, never its header. Tests, tools and benchmarks are programs on top of every
layer and are not checked.

Usage: check-layers.py [source root]   (default: the folder above scripts/)
"""
import os
import re
import sys

LAYERS = ['platform', 'base', 'core', 'feedkit', 'localfeed', 'serverfeed', 'chart', 'indicators',
          'chartdata', 'chartui', 'marketui', 'app', 'apiclient', 'updater']
PLUGIN_SIDE = ['feedkit/', 'localfeed/', 'serverfeed/', 'core/contract/']
CONTRACT = 'core/contract/'
SOURCES = ('.h', '.cpp', '.c')
# Units that see the chart control through a narrow interface.
CONTROL = 'chart/OrvelChart.h'
UNTIED = ('chart/ChartAxis.h', 'chart/ChartAxis.cpp', 'chart/DateAxis.h', 'chart/DateAxis.cpp',
          'chart/ChartAxisHost.h', 'chart/ChartViewport.h', 'chart/ChartViewport.cpp', 'chart/ValueScale.h',
          'chart/ValueScale.cpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def problems(root):
    rank = {name: i for i, name in enumerate(LAYERS)}
    for top in LAYERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                plugin_side = rel.startswith(tuple(PLUGIN_SIDE))
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        layer = target.split('/', 1)[0]
                        where = f'{rel}:{number}: "{target}"'
                        if layer in rank and rank[layer] > rank[top]:
                            yield f'{where} reaches up from {top}/ to {layer}/'
                        elif plugin_side and layer == 'core' and not target.startswith(CONTRACT):
                            yield f'{where} is core/ outside {CONTRACT} on the plug-in side'
                        elif rel in UNTIED and target == CONTROL:
                            yield f'{where} is the chart control; the axes see it through chart/ChartAxisHost.h'


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = list(problems(root))
    for p in found:
        print(p)
    if found:
        print(f'{len(found)} include(s) break the layering')
        return 1
    print('layering holds')
    return 0


if __name__ == '__main__':
    sys.exit(main())
