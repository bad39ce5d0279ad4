"""Parses project documents with Python's own XML parser and checks that
every element's attributes come in the documented order.

Usage: vkXMLOrderCheck.py FILE...   (exit 1 with a message on the first fault)
"""
import sys
import xml.etree.ElementTree as ET

BASE = ["id", "name", "ident", "generatedFrom"]
# (parent tag, tag) -> attribute order; None as parent matches any parent.
ORDERS = {
    (None, "project@assets"): ["name", "creator", "creatorVersion", "creationDate", "exporter", "exportedFrom",
                               "exporterVersion", "zrnName", "width", "height", "reflectionsEnabled",
                               "texturesEnabled", "locked", "maxDepth"],
    ("views", "view"): ["id", "name", "startFrame", "endFrame"],
    ("parts@doc", "part"): BASE + ["transparency", "locked", "hidden", "collapsed", "textureProjectionTypeIndex",
                                   "textureRotate", "textureScale", "textureTileX", "textureTileY",
                                   "textureUVMapName"],
    ("lights@doc", "light"): BASE + ["groupIdents", "locked", "hidden"],
    ("textures", "texture"): BASE + ["filename", "fullFilepath", "reference"],
    ("swatches", "swatch"): ["id", "name", "r", "g", "b"],
    ("materials", "material"): BASE + [
        "clonedFromID", "r", "g", "b", "overrideReflectivity", "reflectivity", "diffuse",
        "textureID", "textureTileX", "textureTileY", "textureTranslateX", "textureTranslateY", "textureRotate",
        "textureOpacity", "textureInvert", "textureWrappingModeS", "textureWrappingModeT", "textureBlendingMode",
        "textureTintR", "textureTintG", "textureTintB",
        "decalID", "decalScaleX", "decalScaleY", "decalTranslateX", "decalTranslateY", "decalRotate", "decalOpacity",
        "decalUnpremultiplied", "decalInvert", "decalWrappingModeS", "decalWrappingModeT", "decalBlendingMode",
        "decalTintR", "decalTintG", "decalTintB", "swatchID", "swatchEditable"],
    ("looks", "look"): ["id", "name"],
    ("parts@look", "part"): ["id", "mute", "solo", "materialID", "generatedFrom"],
    ("lights@look", "light"): ["id", "intensity", "mute", "solo", "r", "g", "b", "generatedFrom"],
    ("rules", "part"): ["partID", "locked"],
    ("rules", "partGroup"): ["partID", "locked"],
    ("rules", "light"): ["lightID", "locked"],
    ("rules", "lightGroup"): ["lightID", "locked"],
    (None, "materialChoice"): ["materialID"],
    ("filters", "filter"): ["id", "name"],
    (None, "group"): ["name", "visible", "id"],
    (None, "item"): ["id"],
}


def key_for(parent, grandparent, tag):
    if tag == "project":
        return (None, "project@assets") if parent is not None and parent.tag in ("prax", "assets") else None
    if tag in ("part", "light") and parent is not None and parent.tag in ("parts", "partGroups", "lights",
                                                                           "lightGroups"):
        where = "look" if grandparent is not None and grandparent.tag == "look" else "doc"
        block = "parts" if tag == "part" else "lights"
        return (block + "@" + where, tag)
    if parent is not None and (parent.tag, tag) in ORDERS:
        return (parent.tag, tag)
    if (None, tag) in ORDERS:
        return (None, tag)
    return None


def check(path):
    tree = ET.parse(path)
    root = tree.getroot()
    if root.tag != "prax":
        return "%s: root is %s" % (path, root.tag)
    is_project_xml = root.find("project") is not None and "path" in root.find("project").attrib
    stack = [(root, None, None)]
    while stack:
        element, parent, grandparent = stack.pop()
        for child in element:
            stack.append((child, element, parent))
        if element is root:
            continue
        if element.tag == "project" and parent is root and is_project_xml:
            if list(element.attrib) != ["path"]:
                return "%s: Project.xml project attributes %s" % (path, list(element.attrib))
            continue
        if element.tag == "effect":
            names = list(element.attrib)
            if not names or names[0] != "enabled" or names[-1] != "type":
                return "%s: effect attributes %s" % (path, names)
            continue
        key = key_for(parent, grandparent, element.tag)
        if key is None:
            continue
        order = ORDERS[key]
        names = list(element.attrib)
        unknown = [n for n in names if n not in order]
        if unknown:
            return "%s: <%s> has unexpected attributes %s" % (path, element.tag, unknown)
        positions = [order.index(n) for n in names]
        if positions != sorted(positions):
            return "%s: <%s> attributes out of order: %s" % (path, element.tag, names)
    return None


def main():
    for path in sys.argv[1:]:
        fault = check(path)
        if fault:
            print(fault)
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
