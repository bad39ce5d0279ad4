list(APPEND VK_MODEL_LIB_SOURCES
    Model/vkVersion.h.in
)
