import pytest

import support


@pytest.fixture(scope="session")
def oracle() -> support.Oracle:
    return support.Oracle(support.build_oracle())


@pytest.fixture(scope="session")
def corpus():
    if not support.CORPUS_NAMES:
        message = f"the BMP corpus is not at {support.CORPUS} (TAMRIK_BMPSUITE_DIR)"
        if support.CORPUS_REQUIRED:
            pytest.fail(message + "; TAMRIK_REQUIRE_CORPUS=1 needs it")
        pytest.skip(message)
    return support.CORPUS
