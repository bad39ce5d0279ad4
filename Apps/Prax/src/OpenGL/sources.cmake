list(APPEND VK_MODEL_LIB_SOURCES
    OpenGL/Utils/vkMemory.cpp
    OpenGL/Utils/vkMemory.h
    OpenGL/vkDrawColoredQuadProgram.cpp
    OpenGL/vkDrawColoredQuadProgram.h
    OpenGL/vkDrawTexturedQuadProgram.cpp
    OpenGL/vkDrawTexturedQuadProgram.h
    OpenGL/vkFramebufferObject.cpp
    OpenGL/vkFramebufferObject.h
    OpenGL/vkScopedGLContext.cpp
    OpenGL/vkScopedGLContext.h
    OpenGL/vkShader.cpp
    OpenGL/vkShader.h
    OpenGL/vkShaderProgram.cpp
    OpenGL/vkShaderProgram.h
    OpenGL/vkTexture.cpp
    OpenGL/vkTexture.h
)
