list(APPEND VK_MODEL_LIB_SOURCES
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkException.cpp
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkException.h
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkHash.cpp
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkHash.h
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkHugePages.cpp
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkHugePages.h
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkLogger.cpp
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkLogger.h
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkOSUtils.cpp
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkOSUtils.h
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkOSUtilsQt.h
    ${CMAKE_SOURCE_DIR}/Core/Base/src/vkStreamQt.h
)
