# The two commands are `make run` and `make test`; the rest are their steps.
BUILD ?= build
JOBS ?= $(shell nproc)
# Optimised, with line tables only (-g1): backtraces and profiles keep their file and line, and
# the gateway's Boost.Beast sources compile in little more than half the time full debug
# information takes. For stepping through locals: make build CMAKE_FLAGS=-DCMAKE_BUILD_TYPE=Debug
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
	"-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DQUELVAR_WERROR=ON

.PHONY: run test setup secrets web build lint tidy format clean clean-backend

setup:
	bash scripts/setup.sh

# Generated secrets and the front end's build-time settings (var/web.env).
secrets: setup
	bash scripts/backend.sh init

web: secrets
	cd web && npm run build

# The packages, then the web build (with its secrets) and the C++ side by side.
build:
	BUILD='$(BUILD)' JOBS='$(JOBS)' CMAKE_FLAGS='$(CMAKE_FLAGS)' bash scripts/build.sh

run: build
	bash scripts/run.sh

# tsc, ESLint and Prettier on web/ and tests/, clang-format on the C++ sources.
lint: setup
	bash scripts/lint.sh

# clang-tidy's fault checks (.clang-tidy) on the C++ sources; several minutes, so by hand.
tidy: build
	bash scripts/lint.sh tidy

# Rewrites what the linters can fix (Prettier, ESLint's fixes, clang-format) across the tree.
format: setup
	bash scripts/lint.sh fix

# Lint runs as one of the suites, beside those that do not need the backend.
test: build
	bash scripts/test.sh

clean:
	rm -rf $(BUILD) web/dist

# Deletes the local backend's database cluster (every row in it); the next start makes an empty one.
clean-backend:
	bash scripts/backend.sh remove
