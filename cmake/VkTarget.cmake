# Common compile settings for every target of ours.
function(vk_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
endfunction()
