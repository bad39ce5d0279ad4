# cmake --install gives the bundle the build tree already has:
#   bin/                   the executable and our shared libraries
#   bin/qtplugins/styles/  the style plug-in (Qt's own plug-in folders are
#                          linked beside it when the build tree has them)
#   python/                the Python module "qel", run path ../bin
#   Resources/             the sample project, the defaults file and the
#                          Effects folder for effect files besides the
#                          built-in ones
# Everything in bin/ finds its libraries through the $ORIGIN run path.
set(VK_INSTALL_LIBRARIES TavrineLumidorLib vkproperty vkcore)
set(VK_INSTALL_PROGRAMS)
if(TARGET TavrineLumidor)
    list(APPEND VK_INSTALL_PROGRAMS TavrineLumidor)
endif()
install(TARGETS ${VK_INSTALL_LIBRARIES} ${VK_INSTALL_PROGRAMS}
    RUNTIME DESTINATION bin
    LIBRARY DESTINATION bin)
if(TARGET vostrekstyle)
    install(TARGETS vostrekstyle LIBRARY DESTINATION bin/qtplugins/styles)
endif()
if(TARGET qel)
    install(TARGETS qel LIBRARY DESTINATION python)
endif()
install(DIRECTORY ${VK_RESOURCES_DIR}/ DESTINATION Resources)
install(DIRECTORY DESTINATION Resources/Effects)
# Qt's plug-in folders are links into the Qt installation: the bundle uses
# the system's Qt, and its plug-ins must match it.
install(CODE "
    file(GLOB links LIST_DIRECTORIES true \"${VK_BUNDLE_DIR}/bin/qtplugins/*\")
    foreach(link IN LISTS links)
        if(IS_SYMLINK \"\${link}\")
            get_filename_component(name \"\${link}\" NAME)
            file(READ_SYMLINK \"\${link}\" target)
            set(destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/qtplugins/\${name}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/qtplugins\")
            file(REMOVE \"\${destination}\")
            file(CREATE_LINK \"\${target}\" \"\${destination}\" SYMBOLIC)
            message(STATUS \"Linking: \${destination} -> \${target}\")
        endif()
    endforeach()
")
