#!/usr/bin/env python3
"""Reads every #include of the libraries' and the application's sources and
fails on one that crosses the layer table: what each folder may include of
ours, which Qt headers the model and the GL wrapper must stay clear of, and
the order of the model's area folders and of the UI's role folders. Prints
the file, the line and the rule broken.

    vkLayerCheck.py SOURCE_DIR [--qt-widgets DIR]   check a source tree
    vkLayerCheck.py --self-test [--qt-widgets DIR]  check the checker
"""

import argparse
import glob
import os
import re
import sys
import tempfile

# Folder of each layer, relative to the source tree.
LAYERS = {
    "Base": "Core/Base/src",
    "libcore": "libcore",
    "property": "property",
    "OpenGL": "Apps/Prax/src/OpenGL",
    "Model": "Apps/Prax/src/Model",
    "UI": "Apps/Prax/src/UI",
    "scripting": "Apps/Prax/src/scripting",
    "main": "Apps/Prax/src/main",
    "style": "style",
}

# The property headers that describe and convert values; the rest of the
# property library is its editors, which are widgets.
PROPERTY_MODEL_HEADERS = {"vkProperty.h", "vkPropertyConverters.h", "vkPropertyValueTypes.h"}

EVERYTHING = {"Base", "libcore", "property", "property-editors", "OpenGL", "Model", "UI", "scripting"}

# What of ours each layer may include besides itself.
ALLOWED = {
    "Base": set(),
    "libcore": set(),
    "property": {"libcore"},
    "OpenGL": {"Base"},
    "Model": {"Base", "OpenGL", "property"},
    "UI": EVERYTHING,
    "scripting": EVERYTHING,
    "main": EVERYTHING,
    "style": set(),
}

RULES = {
    "Base": "Base includes nothing of ours",
    "libcore": "libcore includes nothing of ours",
    "property": "property includes only libcore",
    "OpenGL": "OpenGL includes only Base",
    "Model": "Model includes only Base, OpenGL and property's descriptions and converters",
    "style": "style includes Qt only",
}

# Layers that must not see widgets, dialogs, message boxes or undo stacks.
NO_WIDGETS = {"Base", "OpenGL", "Model"}

# The folders of the model and of the UI from the bottom up. A folder
# includes its own and those on the rungs below; the folders of one rung are
# siblings and never include each other. Every source of these layers lies
# in one of its folders, and a folder gets its place here before its first
# file.
FOLDER_ORDERS = {
    "Model": [
        ["settings"],
        ["objects"],
        ["effects", "archive"],
        ["looks"],
        ["project"],
        ["exchange", "documents", "render"],
        ["passes"],
    ],
    "UI": [
        ["common"],
        ["models"],
        ["controller"],
        ["widgets"],
        ["viewer", "panels", "editors", "batch"],
        ["window"],
        ["shell"],
    ],
}

RUNGS = {layer: {folder: rung for rung, folders in enumerate(order) for folder in folders}
         for layer, order in FOLDER_ORDERS.items()}

# The project's own source: opening and saving a project, exchanging its
# looks and loading its pass images run through it, so it includes the
# folders above its own, while every area works on the project through its
# header, which stays low.
FOLDER_ORDER_HUBS = {"Apps/Prax/src/Model/project/vkProject.cpp"}

# Include roots in the order the compiler searches them; a name found under
# the including file's folder wins for "quoted" includes. The property
# library is reached as <property/vkX.h> through a folder of its own.
INCLUDE_ROOTS = ["Apps/Prax/src", "Core/Base/src", "libcore"]


def include_roots(name):
    return INCLUDE_ROOTS + (["."] if name.startswith("property/") else [])


# First path component of an include that names a layer even when the file
# is generated into the build tree (Model/vkVersion.h).
PREFIX_LAYERS = {"Model": "Model", "OpenGL": "OpenGL", "UI": "UI", "scripting": "scripting",
                 "property": "property"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl", ".h.in", ".cpp.in")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of_path(top, path):
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(top)).replace(os.sep, "/")
    for name, folder in LAYERS.items():
        if rel == folder or rel.startswith(folder + "/"):
            if name == "property" and os.path.basename(rel) not in PROPERTY_MODEL_HEADERS:
                return "property-editors"
            return name
    return None


def resolve(top, including, quote, name):
    """Returns (layer or None, list of our files it may be) for one include."""
    candidates = []
    if quote == '"':
        local = os.path.join(os.path.dirname(including), name)
        if os.path.isfile(local):
            return layer_of_path(top, local), [local]
    for root in include_roots(name):
        path = os.path.normpath(os.path.join(top, root, name))
        if os.path.isfile(path) and layer_of_path(top, path):
            candidates.append(path)
    if candidates:
        return layer_of_path(top, candidates[0]), candidates
    first = name.split("/")[0]
    if first in PREFIX_LAYERS and "/" in name:
        layer = PREFIX_LAYERS[first]
        if layer == "property" and os.path.basename(name) not in PROPERTY_MODEL_HEADERS:
            layer = "property-editors"
        return layer, []
    return None, []


def layer_folder(top, layer, path):
    """The folder of the layer a file lies in: "" for a file in the layer's
    own folder, None for a file of another layer."""
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(top)).replace(os.sep, "/")
    if not rel.startswith(LAYERS[layer] + "/"):
        return None
    parts = rel[len(LAYERS[layer]) + 1:].split("/")
    return parts[0] if len(parts) > 1 else ""


def listing(layer, names):
    names = [f"{layer}/{n}" for n in names]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def folder_fault(layer, source, target):
    """The rule of the layer's folder order an include from folder source
    into folder target breaks, or None."""
    rungs, order = RUNGS[layer], FOLDER_ORDERS[layer]
    for folder in (source, target):
        if folder not in rungs:
            return f"{layer}/{folder} has no place in the {layer} folder order"
    if source == target or rungs[target] < rungs[source]:
        return None
    if rungs[target] == rungs[source]:
        return f"{layer}/{source} and {layer}/{target} are siblings and never include each other"
    below = [f for rung in order[:rungs[source]] for f in rung]
    if not below:
        return f"{layer}/{source} includes no other {layer} folder, not {layer}/{target}"
    return f"{layer}/{source} includes only {listing(layer, below)}, not {layer}/{target}"


def widget_headers(qt_widgets_dir):
    if not qt_widgets_dir or not os.path.isdir(qt_widgets_dir):
        return None
    return {n for n in os.listdir(qt_widgets_dir) if not n.endswith((".h", ".pri"))} | {"QtWidgets"}


def is_widget_header(name, widgets):
    if name.startswith("QtWidgets/") or name == "QtWidgets":
        return True
    if widgets is None:
        return False
    return "/" not in name and name in widgets


def source_files(top):
    for layer, folder in LAYERS.items():
        root = os.path.join(top, folder)
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for f in sorted(filenames):
                if f.endswith(SOURCE_SUFFIXES):
                    yield layer, os.path.join(dirpath, f)


def check(top, widgets):
    """Returns the list of "file:line: text" faults of a source tree."""
    faults = []
    for layer, path in source_files(top):
        rel = os.path.relpath(path, top)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        if layer in FOLDER_ORDERS and layer_folder(top, layer, path) == "":
            faults.append(f"{rel}:1: a source of {layer} lies in one of its folders, not in {layer}/ itself")
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, name = m.group(1), m.group(2)
            spelled = "#include " + (f'"{name}"' if quote == '"' else f"<{name}>")
            where = f"{rel}:{number}: {spelled}"
            target, candidates = resolve(top, path, quote, name)
            ours = {os.path.relpath(c, top) for c in candidates}
            if len(ours) > 1:
                faults.append(f"{where}: ambiguous, it names {' and '.join(sorted(ours))}")
                continue
            if layer in NO_WIDGETS and is_widget_header(name, widgets):
                faults.append(f"{where}: {layer} never includes widgets, dialogs, message boxes or undo stacks")
                continue
            if layer in FOLDER_ORDERS and target == layer and candidates:
                source_folder = layer_folder(top, layer, path)
                target_folder = layer_folder(top, layer, candidates[0])
                hub = rel.replace(os.sep, "/") in FOLDER_ORDER_HUBS
                if source_folder and target_folder and not hub:
                    fault = folder_fault(layer, source_folder, target_folder)
                    if fault:
                        faults.append(f"{where}: {fault}")
                continue
            if target is None or target.replace("-editors", "") == layer:
                continue
            if target in ALLOWED[layer]:
                continue
            if target == "property-editors" and layer == "Model":
                faults.append(f"{where}: Model never includes property's editors, only its descriptions and converters")
                continue
            faults.append(f"{where}: {RULES[layer]}, not {target.replace('-editors', '')}")
    return faults


def self_test(widgets):
    """Builds a small tree with one fault per rule and a few clean includes,
    and fails unless the check reports exactly the faults."""
    files = {
        "Core/Base/src/vkBase.h": '#include <QString>\n#include "vkOther.h"\n#include <vkCore.h>\n',
        "Core/Base/src/vkOther.h": "#pragma once\n",
        "libcore/vkCore.h": "#include <QWidget>\n#include <vkBase.h>\n",
        "property/vkProperty.h": "#include <QVariant>\n",
        "property/vkPropertyEditor.h": '#include <vkCore.h>\n#include "property/vkProperty.h"\n#include "Model/looks/vkLook.h"\n',
        "Apps/Prax/src/OpenGL/vkTexture.h": "#include <vkBase.h>\n#include <property/vkProperty.h>\n",
        "Apps/Prax/src/Model/looks/vkLook.h": (
            '#include "Model/looks/vkOther.h"\n'
            '#include "OpenGL/vkTexture.h"\n'
            "#include <property/vkProperty.h>\n"
            "#include <QGLWidget>\n"
            "#include <property/vkPropertyEditor.h>\n"
            '#include "UI/vkWindow.h"\n'
            "#  include <QUndoStack>\n"
            "#include <QtWidgets/QDialog>\n"
            "#include <vkCore.h>\n"
            '#include "../../UI/vkWindow.h"\n'
            '#include "Model/settings/vkVersion.h"\n'
            '#include "scripting/vkPython.h"\n'
        ),
        "Apps/Prax/src/Model/looks/vkOther.h": "#pragma once\n",
        "Apps/Prax/src/Model/vkLoose.h": "#pragma once\n",
        "Apps/Prax/src/Model/settings/vkNames.h": "#pragma once\n",
        "Apps/Prax/src/Model/objects/vkPart.h": (
            '#include "Model/settings/vkNames.h"\n'
            '#include "Model/render/vkRenderer.h"\n'
            '#include "vkPart.h"\n'
        ),
        "Apps/Prax/src/Model/render/vkRenderer.h": (
            '#include "Model/objects/vkPart.h"\n'
            '#include "Model/documents/vkReader.h"\n'
            '#include "Model/looks/vkLook.h"\n'
        ),
        "Apps/Prax/src/Model/documents/vkReader.h": '#include "Model/project/vkProject.h"\n',
        "Apps/Prax/src/Model/project/vkProject.h": (
            '#include "Model/looks/vkLook.h"\n'
            '#include "Model/passes/vkDecoder.h"\n'
        ),
        "Apps/Prax/src/Model/project/vkProject.cpp": (
            '#include "Model/project/vkProject.h"\n'
            '#include "Model/passes/vkDecoder.h"\n'
            '#include "Model/documents/vkReader.h"\n'
        ),
        "Apps/Prax/src/Model/passes/vkDecoder.h": '#include "Model/render/vkRenderer.h"\n',
        "Apps/Prax/src/Model/misc/vkThing.h": '#include "Model/objects/vkPart.h"\n',
        "Apps/Prax/src/UI/vkWindow.h": '#include "Model/looks/vkLook.h"\n#include <property/vkPropertyEditor.h>\n#include <QMessageBox>\n',
        "style/vkStyle.cpp": "#include <QProxyStyle>\n#include <vkBase.h>\n",
        "Apps/Prax/src/UI/common/vkIcons.h": "#pragma once\n",
        "Apps/Prax/src/UI/common/vkPrompter.h": '#include "vkIcons.h"\n#include "UI/models/vkTreeModel.h"\n',
        "Apps/Prax/src/UI/models/vkTreeModel.h": '#include "UI/common/vkIcons.h"\n',
        "Apps/Prax/src/UI/models/vkTreeModel.cpp": (
            '#include "UI/models/vkTreeModel.h"\n'
            '#include "vkTreeModel.h"\n'
            '#include "UI/controller/vkProjectController.h"\n'
        ),
        "Apps/Prax/src/UI/controller/vkProjectController.h": (
            '#include "UI/models/vkTreeModel.h"\n'
            '#include "UI/shell/vkApplication.h"\n'
        ),
        "Apps/Prax/src/UI/widgets/vkGrid.h": '#include "UI/controller/vkProjectController.h"\n',
        "Apps/Prax/src/UI/viewer/vkPicker.cpp": (
            '#include "UI/widgets/vkGrid.h"\n'
            '#include "UI/panels/vkLightEditor.h"\n'
            '#include "../controller/vkProjectController.h"\n'
        ),
        "Apps/Prax/src/UI/panels/vkLightEditor.h": (
            '#include "UI/controller/vkProjectController.h"\n'
            '#include "UI/editors/vkMaterialEditor.h"\n'
        ),
        "Apps/Prax/src/UI/editors/vkMaterialEditor.h": (
            '#include "UI/batch/vkBatch.h"\n'
            '#include "UI/window/vkProjectWindow.h"\n'
        ),
        "Apps/Prax/src/UI/batch/vkBatch.h": '#include "UI/common/vkIcons.h"\n',
        "Apps/Prax/src/UI/window/vkProjectWindow.h": (
            '#include "UI/panels/vkLightEditor.h"\n'
            '#include "UI/batch/vkBatch.h"\n'
            "#include <UI/shell/vkApplication.h>\n"
        ),
        "Apps/Prax/src/UI/shell/vkApplication.h": (
            '#include "UI/window/vkProjectWindow.h"\n'
            '#include "UI/viewer/vkPicker.cpp"\n'
            '#include "UI/misc/vkThing.h"\n'
        ),
        "Apps/Prax/src/UI/misc/vkThing.h": '#include "UI/common/vkIcons.h"\n',
    }
    expected = {
        "Core/Base/src/vkBase.h:3",
        "libcore/vkCore.h:2",
        "property/vkPropertyEditor.h:3",
        "Apps/Prax/src/OpenGL/vkTexture.h:2",
        "Apps/Prax/src/Model/looks/vkLook.h:5",
        "Apps/Prax/src/Model/looks/vkLook.h:6",
        "Apps/Prax/src/Model/looks/vkLook.h:7",
        "Apps/Prax/src/Model/looks/vkLook.h:8",
        "Apps/Prax/src/Model/looks/vkLook.h:9",
        "Apps/Prax/src/Model/looks/vkLook.h:10",
        "Apps/Prax/src/Model/looks/vkLook.h:12",
        "Apps/Prax/src/Model/vkLoose.h:1",
        "Apps/Prax/src/Model/objects/vkPart.h:2",
        "Apps/Prax/src/Model/render/vkRenderer.h:2",
        "Apps/Prax/src/Model/project/vkProject.h:2",
        "Apps/Prax/src/Model/misc/vkThing.h:1",
        "Apps/Prax/src/UI/vkWindow.h:1",
        "style/vkStyle.cpp:2",
        "Apps/Prax/src/UI/common/vkPrompter.h:2",
        "Apps/Prax/src/UI/models/vkTreeModel.cpp:3",
        "Apps/Prax/src/UI/controller/vkProjectController.h:2",
        "Apps/Prax/src/UI/viewer/vkPicker.cpp:2",
        "Apps/Prax/src/UI/panels/vkLightEditor.h:2",
        "Apps/Prax/src/UI/editors/vkMaterialEditor.h:1",
        "Apps/Prax/src/UI/editors/vkMaterialEditor.h:2",
        "Apps/Prax/src/UI/window/vkProjectWindow.h:3",
        "Apps/Prax/src/UI/shell/vkApplication.h:3",
        "Apps/Prax/src/UI/misc/vkThing.h:1",
    }
    with tempfile.TemporaryDirectory() as top:
        for rel, text in files.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        faults = check(top, widgets if widgets is not None else {"QWidget", "QUndoStack", "QMessageBox", "QDialog"})
    found = {":".join(f.split(":")[:2]) for f in faults}
    ok = found == expected
    for f in faults:
        print(f)
    if not ok:
        print("missed:", sorted(expected - found))
        print("reported in error:", sorted(found - expected))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("top", nargs="?")
    parser.add_argument("--qt-widgets", help="Qt's QtWidgets include folder")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()

    qt_dir = args.qt_widgets
    if not qt_dir:
        found = glob.glob("/usr/include/*/qt5/QtWidgets") + glob.glob("/usr/include/qt5/QtWidgets")
        qt_dir = found[0] if found else None
    widgets = widget_headers(qt_dir)
    if widgets is None and not args.self_test:
        print(f"cannot read the QtWidgets headers in {qt_dir}")
        return 1

    if args.self_test:
        return 0 if self_test(widgets) else 1
    if not args.top:
        parser.error("the source tree is missing")
    faults = check(args.top, widgets)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) cross the layers")
        return 1
    count = sum(1 for _ in source_files(args.top))
    print(f"{count} files keep to their layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
