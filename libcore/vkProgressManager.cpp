/*
 * Keeps one default manager for the whole process in a QPointer, which does not own it and turns
 * null when that manager is destroyed.
 */
#include "vkProgressManager.h"

#include <QPointer>

namespace Vostrek {
namespace UI {

namespace {
QPointer<ProgressManager> s_defaultManager;
}

ProgressManager::ProgressManager(QObject *parent)
    : QObject(parent)
{
}

ProgressManager::~ProgressManager() = default;

ProgressManager *ProgressManager::defaultManager()
{
    return s_defaultManager;
}

void ProgressManager::setDefaultManager(ProgressManager *manager)
{
    s_defaultManager = manager;
}

} // namespace UI
} // namespace Vostrek
