/*
 * Publishes the services object from its constructor and withdraws it in its destructor, so that
 * instance() needs no application header.
 */
#include "UI/common/vkApplicationServices.h"

namespace Prax {

namespace {

ApplicationServices *s_instance = nullptr;

} // namespace

ApplicationServices::ApplicationServices()
{
    Q_ASSERT(!s_instance);
    s_instance = this;
}

ApplicationServices::~ApplicationServices()
{
    if (s_instance == this)
        s_instance = nullptr;
}

ApplicationServices *ApplicationServices::instance()
{
    return s_instance;
}

} // namespace Prax
