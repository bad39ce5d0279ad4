# Sources of the application's object library, listed by hand.
set(VK_UI_SOURCES
    UI/vkUIFwd.h
    UI/vkSharedGLWidget.h
    UI/vkSharedGLWidget.cpp
    UI/vkIActionTarget.h
    UI/vkIActionTarget.cpp
    UI/vkActionManager.h
    UI/vkActionManager.cpp
    UI/vkActionConnectionList.h
    UI/vkActionConnectionList.cpp
    UI/vkActionIds.h
    UI/vkApplicationStartupHandler.h
    UI/vkApplicationStartupHandler.cpp
    UI/vkProgressListener.h
    UI/vkProgressListener.cpp
)
