// ESLint's flat configuration for the page's scripts, which the web build's
// test web_lint runs. The page loads them as classic scripts, not modules:
// drawing.js first, its functions and classes global for page.js and for the
// worker; before them the chart library, uPlot, which the build copies in. The build installs ESLint from package-lock.json into its own
// folder, which NODE_PATH names for the require calls below.
'use strict';

const js = require('@eslint/js');
const globals = require('globals');

const script = {ecmaVersion: 2022, sourceType: 'script'};

module.exports = [
  js.configs.recommended,
  {
    files: ['drawing.js'],
    // Node's module, for the tests that require the drawing alone.
    languageOptions: {...script, globals: {...globals.browser, ...globals.worker, module: 'readonly'}},
  },
  {
    files: ['page.js'],
    languageOptions: {
      ...script,
      globals: {
        ...globals.browser,
        EvolutionChart: 'readonly',
        ChartLabels: 'readonly',
        pointsToPixels: 'readonly',
        uPlot: 'readonly',
      },
    },
  },
  {
    files: ['worker.js'],
    // createGroupsimModule is emscripten's factory of the model, in groupsim-web.js.
    languageOptions: {
      ...script,
      globals: {...globals.worker, drawMap: 'readonly', paletteColours: 'readonly', createGroupsimModule: 'readonly'},
    },
  },
  {
    files: ['experiment.js'],
    // settingsRun is page.js's: the single run's settings, which "Repeat" runs again.
    languageOptions: {...script, globals: {...globals.browser, uPlot: 'readonly', settingsRun: 'readonly'}},
  },
  {
    files: ['experiment_worker.js'],
    // createExperimentModule is emscripten's factory of the experiments' module, in groupsim-experiment.js.
    languageOptions: {...script, globals: {...globals.worker, createExperimentModule: 'readonly'}},
  },
  {
    files: ['offline_worker.js'],
    languageOptions: {...script, globals: globals.serviceworker},
  },
  {
    files: ['eslint.config.cjs'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'commonjs', globals: globals.node},
  },
];
