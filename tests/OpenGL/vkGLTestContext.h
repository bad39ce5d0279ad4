#pragma once

#include <gtest/gtest.h>

#include <QString>

class QGLWidget;

namespace VkTest {

// A small shown GL widget on the test display, made once per run, with
// GLEW initialised in its context.
QGLWidget *glTestWidget();

// Makes the test widget's context current; false with a reason when no GL
// context can be had (then every GL test fails with that reason).
bool makeGLCurrent(QString *error);

} // namespace VkTest

// Base fixture of the GL tests: the shared test context is current in
// every test.
class GLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(VkTest::makeGLCurrent(&error)) << error.toStdString();
    }
};
