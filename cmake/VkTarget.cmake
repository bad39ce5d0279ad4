# Common compile settings for every target of ours.
function(vk_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if(VK_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
