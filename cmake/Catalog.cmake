# Message catalogs: a gettext .po source compiled by msgfmt into
# <build folder of the caller>/locale/<lang>/LC_MESSAGES/<domain>.mo, where a program run from
# the build tree finds it beside itself (<program folder>/locale). Sets <domain>_CATALOG to the
# .mo file for the caller's install rule.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

function(tarvine_catalog program domain lang po)
  set(mo ${CMAKE_CURRENT_BINARY_DIR}/locale/${lang}/LC_MESSAGES/${domain}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/locale/${lang}/LC_MESSAGES
    COMMAND ${MSGFMT_EXECUTABLE} --check-format -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${lang} catalog of ${domain}")
  add_custom_target(${program}_catalog_${lang} DEPENDS ${mo})
  add_dependencies(${program} ${program}_catalog_${lang})
  set(${domain}_CATALOG ${mo} PARENT_SCOPE)
endfunction()
