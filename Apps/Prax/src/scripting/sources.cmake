# Sources of the scripting layer, listed by hand.
set(VK_SCRIPTING_SOURCES
    scripting/vkPythonSupport.h
    scripting/vkPythonSupport.cpp
    scripting/vkPythonModelObject.h
    scripting/vkPythonModelObject.cpp
    scripting/vkPythonProject.h
    scripting/vkPythonProject.cpp
    scripting/vkPythonRendererObject.h
    scripting/vkPythonRendererObject.cpp
    scripting/vkPythonModule.h
    scripting/vkPythonModule.cpp
)
