#pragma once

#include "common/vkTestSupport.h"

#include "UI/widgets/vkFilteredTree.h"

#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QToolButton>
#include <QVector>

#include <functional>

namespace VkUITest {

// What a person does in a list's filter field, by key and by mouse. The
// field must be shown for the clear button to take a click.
inline void typeFilter(Vostrek::UI::SearchField *field, const QString &text)
{
    QTest::keyClicks(field, text);
}

inline void clearFilterByKey(Vostrek::UI::SearchField *field)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
}

inline void clearFilterByButton(Vostrek::UI::SearchField *field)
{
    // The line edit's own clear button: the one tool button it shows while
    // it holds text.
    QToolButton *button = nullptr;
    ASSERT_TRUE(VkTest::waitUntil([&] {
        for (QToolButton *candidate : field->findChildren<QToolButton *>()) {
            if (candidate->isVisible() && candidate->isEnabled())
                button = candidate;
        }
        return button != nullptr;
    })) << "no clear button shown";
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// One row of the filter tables: what the person does to the field after
// picking a row, and whether that row is then still the one picked (or
// nothing is picked at all).
struct FilterStep
{
    const char *name;
    std::function<void(Vostrek::UI::SearchField *)> apply;
    bool keepsPick;
};

// The table's rows for a picked row that keepingText matches and
// hidingText does not: typing, then widening the filter back to its first
// letter; clearing it by Ctrl+A and Backspace; clearing it by the button; a
// filter that hides the picked row, alone and then cleared. The field starts
// empty.
inline QVector<FilterStep> filterSteps(const QString &keepingText, const QString &hidingText)
{
    return {
        {"typed, then widened by Backspace",
         [keepingText](Vostrek::UI::SearchField *field) {
             typeFilter(field, keepingText);
             for (int i = 1; i < keepingText.size(); ++i)
                 QTest::keyClick(field, Qt::Key_Backspace);
         },
         true},
        {"cleared by Ctrl+A and Backspace",
         [keepingText](Vostrek::UI::SearchField *field) {
             typeFilter(field, keepingText);
             clearFilterByKey(field);
         },
         true},
        {"cleared by the clear button",
         [keepingText](Vostrek::UI::SearchField *field) {
             typeFilter(field, keepingText);
             clearFilterByButton(field);
         },
         true},
        {"a filter hiding the picked row",
         [hidingText](Vostrek::UI::SearchField *field) { typeFilter(field, hidingText); }, false},
        {"a filter hiding the picked row, then cleared",
         [hidingText](Vostrek::UI::SearchField *field) {
             typeFilter(field, hidingText);
             clearFilterByButton(field);
         },
         false},
    };
}

// Runs row once for each page of tree and each step, each time on that page
// with the field empty, under a trace naming both.
inline void forEachPageAndStep(Prax::FilteredTree *tree, const QVector<FilterStep> &steps,
                               const std::function<void(const FilterStep &)> &row)
{
    for (const int page : {Prax::FilteredTree::TreePage, Prax::FilteredTree::GridPage}) {
        for (const FilterStep &step : steps) {
            SCOPED_TRACE(std::string(page == Prax::FilteredTree::TreePage ? "tree page: " : "grid page: ") + step.name);
            tree->setFilterText(QString());
            if (page == Prax::FilteredTree::TreePage)
                tree->setToTreeView();
            else
                tree->setToSectionView();
            row(step);
        }
    }
}

} // namespace VkUITest
