# One warnings policy for every target of the project.
option(TARVINE_WERROR "Turn compiler warnings into errors" OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Woverloaded-virtual -Wnull-dereference -Wformat=2)
if(TARVINE_WERROR)
  add_compile_options(-Werror)
endif()

# The code that reads what servers, pages and file names bring: no implicit conversion that can
# change a value (a size cut to an int, a code point to a char) goes unnoticed there.
function(tarvine_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wconversion)
endfunction()
