"""The module "qel" and its model types, as a script sees them."""

import re
import unittest

import qel
from vkScriptSupport import fixture

TYPE_NAMES = ["BaseObject", "ZarnObject", "Look", "Material", "Light", "Part", "LightState", "PartState",
              "Texture", "Swatch", "View", "Filter", "Effect", "Project", "ProjectRenderer"]


class ModuleTest(unittest.TestCase):
    def test_version_build_date_and_types_in_order(self):
        self.assertEqual(qel.version(), (1, 2, "v2", 142))
        self.assertRegex(qel.builddate(), r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        types = [name for name, value in vars(qel).items() if isinstance(value, type)]
        self.assertEqual(types, TYPE_NAMES)
        self.assertTrue(qel.version.__doc__.startswith("version()\n\n    Returns the version"))

    def test_bases(self):
        for name, base in [("Look", qel.ZarnObject), ("Effect", qel.ZarnObject), ("PartState", qel.BaseObject),
                           ("LightState", qel.BaseObject), ("Project", qel.BaseObject), ("ZarnObject", object),
                           ("BaseObject", object), ("ProjectRenderer", object)]:
            with self.subTest(name=name):
                self.assertIs(getattr(qel, name).__base__, base)


class ConstructionTest(unittest.TestCase):
    def test_types_without_a_constructor_raise(self):
        for name in ["BaseObject", "PartState", "LightState"]:
            with self.subTest(name=name):
                with self.assertRaisesRegex(TypeError, "cannot create"):
                    getattr(qel, name)()

    def test_default_constructors_take_no_arguments(self):
        for name in ["ZarnObject", "Look", "Material", "Light", "Part", "Texture", "Swatch", "View", "Filter"]:
            with self.subTest(name=name):
                self.assertIsInstance(getattr(qel, name)(), getattr(qel, name))
                with self.assertRaises(TypeError):
                    getattr(qel, name)(1)

    def test_effects_by_identifier_or_name(self):
        qel.load_effects()
        self.assertEqual(qel.Effect("noise").name, qel.Effect(b"Noise").name)
        with self.assertRaisesRegex(RuntimeError, "^Unknown Effect nope$"):
            qel.Effect("nope")
        for arguments in [(), (5,), ("noise", "Noise")]:
            with self.subTest(arguments=arguments):
                with self.assertRaises(TypeError):
                    qel.Effect(*arguments)

    def test_subclasses_keep_their_own_attributes(self):
        class Tagged(qel.Material):
            pass

        m = Tagged()
        m.tag = "mine"
        self.assertEqual(m.tag, "mine")
        self.assertEqual(m.reflectivity, 1.0)


class AttributeTest(unittest.TestCase):
    def test_material_values_round_trip(self):
        m = qel.Material()
        m.reflectivity = 0.25
        m.color = (0.5, 0.25, 0.125)
        self.assertEqual(m.reflectivity, 0.25)
        for actual, expected in zip(m.color, (0.5, 0.25, 0.125, 1.0)):
            self.assertAlmostEqual(actual, expected, delta=1 / 65535)
        m.reflectivity = 1.0
        m.color = (1.0, 1.0, 1.0, 1.0)
        self.assertEqual((m.reflectivity, m.color), (1.0, (1.0, 1.0, 1.0, 1.0)))
        m.name = "Gloss \u00e9"
        self.assertEqual(m.name, "Gloss \u00e9")
        m.textureScale = (2.0, 0.5)
        self.assertEqual(m.textureScale, (2.0, 0.5))

    def test_python_values_keep_their_kind(self):
        m = qel.Material()
        cases = [("textureInvert", True, bool), ("textureWrappingS", 2, int), ("diffuse", 0.5, float),
                 ("textureWrappingT", 2 ** 32 + 3, int)]
        for key, value, kind in cases:
            with self.subTest(key=key):
                setattr(m, key, value)
                self.assertIs(type(getattr(m, key)), kind)
        self.assertEqual(m.textureWrappingT, 3)  # cut to 32 bits
        self.assertEqual(m.diffuse, 0.5)

    def test_unknown_attributes_and_methods(self):
        m = qel.Material()
        with self.assertRaisesRegex(AttributeError, "^No such attribute: foo$"):
            m.foo
        m.foo = 1  # the model ignores a key it does not know
        with self.assertRaises(AttributeError):
            m.foo
        part = qel.Part()
        self.assertEqual(part.materials(), ())
        self.assertIn("Returns the valid materials", qel.Part.materials.__doc__)

    def test_tuples_take_the_property_s_own_type(self):
        m = qel.Material()
        m.color = (0.5, 0.25, 0.125, 1.0)
        m.textureScale = (2.0, 0.5)
        project = qel.Project(fixture("Small.pxi"))
        project.size = (80, 60)
        self.assertEqual(project.size, (80, 60))
        self.assertIs(type(project.size[0]), int)
        cases = [(m, "color", (1.0, 0.5), "three or four numbers from 0 to 1"),
                 (m, "color", (2.0, 0.0, 0.0), "three or four numbers from 0 to 1"),
                 (m, "color", (0.5, "a", 0.5), "three or four numbers from 0 to 1"),
                 (m, "textureScale", (1.0, 2.0, 3.0), "two numbers"),
                 (m, "reflectivity", (0.5, 0.5), "a number"),
                 (m, "name", (1, 2), "a str"),
                 (m, "foo", (1, 2), "no tuple"),
                 (project, "size", (80.5, 60), "two integers"),
                 (project, "size", (80, 60, 1), "two integers"),
                 (project, "size", (True, 60), "two integers")]
        for obj, key, value, expected in cases:
            with self.subTest(key=key, value=value):
                before = getattr(obj, key, None)
                with self.assertRaisesRegex(TypeError, "^%s expects %s" % (key, re.escape(expected))):
                    setattr(obj, key, value)
                self.assertEqual(getattr(obj, key, None), before)

    def test_enabled_of_a_state_is_derived(self):
        look = qel.Project(fixture("Small.pxi")).look
        for state in [look.parts[0], look.lights[0]]:
            with self.subTest(state=type(state).__name__):
                before = state.enabled
                with self.assertRaisesRegex(AttributeError, "^enabled is derived from mute and solo"):
                    state.enabled = not before
                self.assertEqual(state.enabled, before)
                state.mute = True  # the way to turn it off
                self.assertTrue(state.mute)

    def test_null_handles_read_as_none(self):
        self.assertIsNone(qel.Material().texture)

    def test_objects_are_shared_between_wrappers(self):
        f = qel.Filter()
        qel.load_effects()
        e = qel.Effect("noise")
        f.effects = [e]
        (again,) = f.effects
        again.name = "Renamed"
        self.assertEqual(e.name, "Renamed")


class FilterEffectsTest(unittest.TestCase):
    def setUp(self):
        qel.load_effects()
        self.filter = qel.Filter()
        self.effect = qel.Effect("noise")

    def test_assignments(self):
        self.filter.effects = [self.effect, qel.Effect("Noise")]
        self.assertEqual(len(self.filter.effects), 2)
        self.filter.effects = 5  # not a sequence: nothing happens
        self.assertEqual(len(self.filter.effects), 2)
        self.filter.effects = ()
        self.assertEqual(self.filter.effects, ())

    def test_a_non_effect_raises_and_changes_nothing(self):
        self.filter.effects = [self.effect]
        for bad, found in [([self.effect, 1], "int"), ([qel.Material()], "qel.Material"), (["x"], "str"),
                           ("ab", "str"), ("", "str"), (b"ab", "bytes")]:
            with self.subTest(found=found):
                with self.assertRaisesRegex(TypeError, "^Expected sequence of Effects, %s found$" % re.escape(found)):
                    self.filter.effects = bad
                self.assertEqual(len(self.filter.effects), 1)
                self.assertEqual(self.filter.effects[0].name, self.effect.name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
