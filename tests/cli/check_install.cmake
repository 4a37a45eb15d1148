# Installs the build into a scratch prefix and checks what comes with the
# programs: licence, notice and docs, kelvaro-cli's completion for bash and
# zsh, the AppStream metainfo, the man pages (where help2man made them, one
# per subcommand) and kelvaro-cli-import in libexec/kelvaro; and that the
# files only the Debian packages carry (copyright, changelog) stay out.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DAPPSTREAM_ID=... -DHAS_IMPORT=0|1 -DHAS_MAN=0|1 -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_checks.cmake)
kelvaro_install_into_prefix()
kelvaro_expect_installed(bin/kelvaro-cli share/doc/kelvaro/LICENSE share/doc/kelvaro/NOTICE share/doc/kelvaro/README.md
                         share/doc/kelvaro/p2v-format.md share/bash-completion/completions/kelvaro-cli
                         share/zsh/vendor-completions/_kelvaro-cli share/metainfo/${APPSTREAM_ID}.metainfo.xml)
if(HAS_IMPORT)
  kelvaro_expect_installed(libexec/kelvaro/kelvaro-cli-import)
endif()
if(HAS_MAN)
  kelvaro_expect_installed(share/man/man1/kelvaro-cli.1.gz share/man/man1/kelvaro-cli-create.1.gz
                           share/man/man1/kelvaro-cli-inspect.1.gz)
  if(HAS_IMPORT)
    kelvaro_expect_installed(share/man/man1/kelvaro-cli-import.1.gz)
  endif()
endif()
foreach(debian_only share/doc/kelvaro/copyright share/doc/kelvaro/changelog.gz share/doc/kelvaro-import)
  if(EXISTS ${PREFIX}/${debian_only})
    message(FATAL_ERROR "installed, though only the Debian packages carry it: ${debian_only}")
  endif()
endforeach()

# The bash script completes the subcommands by name.
file(READ ${PREFIX}/share/bash-completion/completions/kelvaro-cli bash)
foreach(part "complete -F _kelvaro_cli kelvaro-cli" "'create'" "'inspect'")
  string(FIND "${bash}" "${part}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the bash completion lacks ${part}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
