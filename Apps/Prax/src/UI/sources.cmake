# Sources of the application's object library, listed by hand.
set(VK_UI_SOURCES
    UI/vkUIFwd.h
)
