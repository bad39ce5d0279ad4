#!/usr/bin/env python3
"""Checks the shipped effect files with a plain XML parser: one effect per
file, with the names, identifiers, parameters and passes the application
and saved projects rely on."""

import os
import sys
import xml.etree.ElementTree as ET

# file: (name, id, [(label, parameter, type, min, max, default, choices, hints)], passes)
# None: the attribute is absent.
EXPECTED = {
    "AddNoise.sfx": ("Noise", "noise", [
        ("Amount", "uAmount", "percent", "0", "1", "0.2", [], {}),
        ("Saturation", "uSaturation", "percent", "0", "1", "0.5", [], {}),
        ("Scale", "uScale", "float", "1", "10", "1.0", [], {}),
    ], [["inline"]]),
    "Backdrop.sfx": ("Backdrop", "backdrop", [
        ("Blend Mode", "uBlend", "int/enum", None, None, None,
         [("Normal", "0"), ("Multiply", "1"), ("Add", "2"), ("Overlay", "3")], {}),
        ("Type", "uType", "int/enum", None, None, None,
         [("Constant", "0"), ("Linear Gradient", "1"), ("Radial Gradient", "2")], {}),
        ("Colour 1", "uColour1", "vec4/color", "0", "1", None, [], {}),
        ("Gradient", "beginGroup0", "begin_group", None, None, None, [], {}),
        ("Colour 2", "uColour2", "vec4/color", "0", "1", None, [], {}),
        ("Transform", "uXfrm", "transform2D", None, None, None, [], {"xfrm_collapsible_scale": "true"}),
        ("Bias", "uBias", "float", "0.0", "1.0", "0.5", [], {}),
        ("", "endGroup0", "end_group", None, None, None, [], {}),
        ("", "sep0", "separator", None, None, None, [], {"full_width": "true"}),
        ("Opacity", "uOpacity", "percent", "0.0", "1.0", "1.0", [], {}),
    ], [["inline"]]),
    "Bloom.sfx": ("Bloom", "bloom", [
        ("Amount", "uAmount", "float", "0", "3", "0", [], {}),
        ("Radius", "uRadius", "float", "0", "100", "20", [], {}),
        ("Threshold", "uThreshold", "float", "0", "3", "0", [], {}),
        ("", "uInputTexture", "pass", None, None, None, [], {}),
    ], [["@luma", "@threshold"], ["@horizontal"], ["@vertical"], ["@horizontal"], ["@vertical"],
        ["@horizontal"], ["@vertical"], ["inline"]]),
    "ColorCorrect.sfx": ("Color Correct", "color-correct", [
        ("Slope", "uSlope", "float", "0", "5", "1.0", [], {}),
        ("Offset", "uOffset", "float", "-1", "1", "0.0", [], {}),
        ("Power", "uPower", "float", "0", "5", "1.0", [], {}),
        ("Hue", "uHue", "float", "0", "1", "1.0", [], {}),
        ("Saturation", "uSaturation", "float", "0", "3", "1.0", [], {}),
        ("Contrast", "uContrast", "float", "0", "2", "1.0", [], {}),
    ], [["@hsv", "@luma", "inline"]]),
    "Defocus.sfx": ("Defocus", "defocus", [
        ("Strength", "uStrength", "float", "1", "10000", "100", [],
         {"float_decimals": "3", "display_scale": "0.01", "logarithmic_slider": "true"}),
        ("Radius Limit", "uRadius", "float", "1", "50", "15.0", [], {}),
        ("Focus Distance", "uFocusDistance", "float", "0", "1", "0.5", [], {}),
        ("Depth of Field", "uFocusDepth", "float", "0", "1", "0.25", [],
         {"float_decimals": "2", "display_scale": "100", "suffix": " %", "logarithmic_slider": "true"}),
        ("", "uDepthTexture", "pass", None, None, None, [], {}),
    ], [["inline"]]),
    "Denoise.sfx": ("Denoise", "denoise", [
        ("Radius", "uRadius", "int", "0", "10", "1", [], {}),
        ("Power", "uPower", "float", "0", "10", "5", [], {}),
    ], [["inline"]]),
    "Image.sfx": ("Image", "image", [
        ("Image", "uImage", "texture", None, None, None, [], {"full_width": "true", "hint_uniform_size": "uImageSize"}),
        ("", "sep0", "separator", None, None, None, [], {"full_width": "true"}),
        ("Transform", "uTransform", "transform2D", None, None, None, [], {"xfrm_collapsible_scale": "true"}),
        ("", "sep1", "separator", None, None, None, [], {"full_width": "true"}),
        ("Fit to Image Resolution", "fit", "action", None, None, None, [], {"full_width": "true"}),
        ("Fit to Image Width", "fit_x", "action", None, None, None, [], {"full_width": "true"}),
        ("Fit to Image Height", "fit_y", "action", None, None, None, [], {"full_width": "true"}),
        ("", "sep2", "separator", None, None, None, [], {"full_width": "true"}),
        ("Invert", "uInvert", "bool", None, None, None, [], {}),
        ("Layer", "uLayer", "int/enum", None, None, None, [("Front", "0"), ("Back", "1")], {}),
        ("Blend Mode", "uBlend", "int/enum", None, None, None,
         [("Normal", "0"), ("Multiply", "1"), ("Add", "2"), ("Overlay", "3")], {}),
        ("Opacity", "uOpacity", "percent", "0.0", "1.0", "1.0", [], {}),
        ("Tint", "beginGroup0", "begin_group", None, None, None, [], {}),
        ("Colour", "uColour", "vec4/color", "0", "1", "1.0 1.0 1.0 1.0", [], {}),
        ("", "endGroup0", "end_group", None, None, None, [], {}),
    ], [["inline"]]),
    "Lens.sfx": ("Lens", "lens", [
        ("Distortion", "uLensDistortion", "percent", "0", "1", "0.0", [], {}),
        ("Blur", "uLensBlur", "float", "0", "20", "0.0", [], {}),
        ("Dispersion", "uLensDispersion", "float", "0", "0.05", "0.002", [], {}),
    ], [["inline"]]),
    "Tonemapping.sfx": ("Tonemapping", "tonemapping", [
        ("Effect", "uEffect", "int/enum", None, None, None,
         [("Filmic", "0"), ("Reinhard", "1"), ("sRGB to Linear", "2")], {}),
        ("Amount", "uAmount", "percent", "0.0", "1.0", "0.25", [], {}),
    ], [["inline"]]),
    "Vignette.sfx": ("Vignette", "vignette", [
        ("Centre", "uCentre", "vec2", "0 0", "1 1", "0.5 0.5", [], {}),
        ("Radius", "uRadius", "float", "0", "1", "0.45", [], {}),
        ("Softness", "uSoftness", "percent", "0", "1", "0.05", [], {}),
        ("Aspect", "uAspect", "float", "-1", "1", "0.0", [], {}),
        ("Roundness", "uRoundness", "percent", "0", "1", "1.0", [], {}),
        ("Colour", "uColour", "vec4/color", "0", "1", None, [], {}),
        ("Opacity", "uOpacity", "percent", "0", "1", "1.0", [], {}),
    ], [["inline"]]),
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def shader_text(element):
    return "".join(element.itertext()).strip()


def main(folder):
    names = sorted((n for n in os.listdir(folder) if n.lower().endswith(".sfx")), key=str.lower)
    check(names == sorted(EXPECTED, key=str.lower), "effect files: %s" % names)
    for file_name, (name, identifier, parameters, passes) in EXPECTED.items():
        where = file_name
        root = ET.parse(os.path.join(folder, file_name)).getroot()
        check(root.tag == "effects", "%s: document element %s" % (where, root.tag))
        effects = root.findall("effect")
        check(len(effects) == 1, "%s: %d effects" % (where, len(effects)))
        effect = effects[0]
        check(effect.get("name") == name, "%s: name %r" % (where, effect.get("name")))
        check(effect.get("id") == identifier, "%s: id %r" % (where, effect.get("id")))

        found = effect.findall("parameter")
        check(len(found) == len(parameters), "%s: %d parameters" % (where, len(found)))
        for element, expected in zip(found, parameters):
            label, pid, ptype, low, high, default, choices, hints = expected
            at = "%s/%s" % (where, pid)
            actual = (element.get("name", ""), element.get("id"), element.get("type"), element.get("minValue"),
                      element.get("maxValue"), element.get("defaultValue"))
            check(actual == (label, pid, ptype, low, high, default), "%s: attributes %r" % (at, actual))
            got_choices = [(c.get("name"), c.get("value")) for c in element.findall("choice")]
            check(got_choices == choices, "%s: choices %r" % (at, got_choices))
            got_hints = {h.get("name"): h.get("value") for h in element.findall("hint")}
            check(got_hints == hints, "%s: hints %r" % (at, got_hints))

        named = {s.get("name"): shader_text(s) for s in effect if s.tag in ("fragment-shader", "vertex-shader")}
        got_passes = []
        for p in effect.findall("pass"):
            entries = []
            for s in p:
                check(s.tag == "fragment-shader", "%s: pass element %s" % (where, s.tag))
                if s.get("name"):
                    entries.append("@" + s.get("name"))
                    reference = s.get("name")
                    check(reference in ("luma", "hsv", "premultiply") or reference in named,
                          "%s: unknown source %s" % (where, reference))
                else:
                    entries.append("inline")
                    named_source = shader_text(s)
                    check(named_source.startswith("#version"), "%s: inline source must start with #version" % where)
            got_passes.append(entries)
        check(got_passes == passes, "%s: passes %r" % (where, got_passes))
        for source_name, text in named.items():
            check(text.startswith("#version"), "%s: source %s must start with #version" % (where, source_name))

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
