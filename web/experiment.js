// The page's experiments: a sweep of groupsim-cli sweep run on a pool of
// workers (experiment_worker.js), its rows joined in run order into the
// files the command writes, a plot of an output against the inputs, and,
// for a design or a plan, the analysis of groupsim-cli analyze. "Repeat"
// runs the single run's settings N times. The address carries an
// experiment as `?sweep&threshold=0.05:2.0:0.05&replications=10&seed=1&run`.
'use strict';

const Experiment = (() => {
  const byId = (id) => document.getElementById(id);
  // The most workers the page starts, whatever the browser offers.
  const MaxWorkers = 8;
  // Runs handed out beyond the next one to join, per worker: enough to keep
  // every worker busy, few enough that rows waiting their turn stay few.
  const AheadPerWorker = 4;
  // Runs a worker holds at once: the next waits in its queue, so that it
  // does not stand idle while its rows travel to the page and back.
  const QueuedPerWorker = 2;
  // The longest address the page writes; browsers and servers refuse longer ones.
  const LongestLink = 8000;
  // Rows joined into one piece of a file before it is handed to a Blob.
  const RowsPerPiece = 256;
  const ProgressMs = 250;
  const FileNames = ['runs.csv', 'rounds.csv', 'round-metrics.csv'];
  const DownloadIds = ['download-sweep-runs', 'download-sweep-rounds', 'download-sweep-round-metrics'];
  const PlanName = 'plan.csv';
  const ScenarioName = 'scenario.toml';
  // The address's names that are the page's own rather than the command's.
  const PageNames = ['sweep', 'run', 'workers', 'rounds', 'round-metrics', 'output', 'input', 'input-2', 'scenario', 'plan'];
  // The plot's choices that the address carries, by the select that holds each.
  const PlotNames = {output: 'sweep-output', input: 'sweep-input', 'input-2': 'sweep-input-2'};
  const Designs = ['lhs', 'sobol', 'saltelli', 'morris'];
  const VariedRows = 3;

  let pool = [];  // {worker, held: runs handed to it not yet back, ready}
  let sweep = null;  // the experiment going on, or last run
  let analysisUrl = null;
  let fileUrls = [];

  const defaultWorkers = () =>
    Math.max(1, Math.min(MaxWorkers, navigator.hardwareConcurrency || 1));

  function setState(state) {
    document.body.dataset.sweepState = state;
    byId('sweep-start').disabled = state === 'running' || state === 'paused' || state === 'starting';
    byId('sweep-repeat').disabled = byId('sweep-start').disabled;
    byId('sweep-pause').disabled = state !== 'running' && state !== 'paused';
    byId('sweep-pause').textContent = state === 'paused' ? 'Go on' : 'Pause';
    byId('sweep-stop').disabled = state !== 'running' && state !== 'paused';
  }

  function say(text) {
    byId('sweep-message').textContent = text;
  }

  // The form's experiment: the command's options as [name, value] and the files they name.
  function formExperiment() {
    const options = [];
    const files = [];
    for (let row = 0; row < VariedRows; ++row) {
      const name = byId(`sweep-name-${row}`).value;
      const value = byId(`sweep-values-${row}`).value.trim();
      if (name !== '' && value !== '') options.push([name, value]);
    }
    const plan = byId('sweep-plan').value;
    if (plan.trim() !== '') {
      options.push(['plan', PlanName]);
      files.push({name: PlanName, text: plan});
    }
    const scenario = byId('sweep-scenario').value;
    if (scenario.trim() !== '') {
      options.push(['scenario', ScenarioName]);
      files.push({name: ScenarioName, text: scenario});
    }
    const design = byId('sweep-design').value;
    if (design !== '') options.push(['design', `${design}:${byId('sweep-design-size').value.trim()}`]);
    if (byId('sweep-design-seed').value.trim() !== '') options.push(['design-seed', byId('sweep-design-seed').value.trim()]);
    if (!(plan.trim() !== '' && byId('sweep-replications').value.trim() === ''))
      options.push(['replications', byId('sweep-replications').value.trim() || '1']);
    if (byId('sweep-seeds').value === 'common') options.push(['seeds', 'common']);
    let seed = byId('sweep-seed').value.trim();
    if (seed === '') {
      seed = String(crypto.getRandomValues(new Uint32Array(1))[0]);
      byId('sweep-seed').value = seed;
    }
    options.push(['seed', seed]);
    return {
      options,
      files,
      rounds: byId('sweep-with-rounds').checked,
      roundMetrics: byId('sweep-with-round-metrics').checked,
      workers: Number(byId('sweep-workers').value),
    };
  }

  // Fills the form from an address with `sweep`; returns whether it asks to run.
  function fromAddress(search) {
    const params = new URLSearchParams(search);
    let row = 0;
    for (const [key, value] of params) {
      if (key === 'design') {
        const [method, ...size] = value.split(':');
        byId('sweep-design').value = method;
        byId('sweep-design-size').value = size.join(':');
      } else if (key === 'design-seed') {
        byId('sweep-design-seed').value = value;
      } else if (key === 'replications') {
        byId('sweep-replications').value = value;
      } else if (key === 'seeds') {
        byId('sweep-seeds').value = value;
      } else if (key === 'seed') {
        byId('sweep-seed').value = value;
      } else if (key === 'plan') {
        byId('sweep-plan').value = value;
      } else if (key === 'scenario') {
        byId('sweep-scenario').value = value;
      } else if (key === 'rounds') {
        byId('sweep-with-rounds').checked = value !== '0';
      } else if (key === 'round-metrics') {
        byId('sweep-with-round-metrics').checked = value !== '0';
      } else if (key === 'workers') {
        byId('sweep-workers').value = String(Math.max(1, Math.min(MaxWorkers, Number(value) || 1)));
      } else if (key in PlotNames) {
        byId(PlotNames[key]).dataset.wanted = value;
      } else if (!PageNames.includes(key)) {
        if (row < VariedRows) {
          addName(row, key);
          byId(`sweep-name-${row}`).value = key;
          byId(`sweep-values-${row}`).value = value;
        } else {
          say(`The address varies more than ${VariedRows} settings; the page takes the first ${VariedRows}.`);
        }
        ++row;
      }
    }
    byId('experiment').open = true;
    return params.has('run');
  }

  // The address that repeats the experiment; readable, with only what must be escaped escaped.
  function link(experiment) {
    const escape = (text) => encodeURIComponent(text).replace(/%3A/g, ':').replace(/%2C/g, ',');
    const parts = ['sweep'];
    for (const [name, value] of experiment.options) {
      if (name === 'plan' || name === 'scenario') continue;
      parts.push(`${name}=${escape(value)}`);
    }
    for (const file of experiment.files) parts.push(`${file.name === PlanName ? 'plan' : 'scenario'}=${escape(file.text)}`);
    // Both files are made unless the address says 0.
    if (!experiment.rounds) parts.push('rounds=0');
    if (!experiment.roundMetrics) parts.push('round-metrics=0');
    for (const [name, id] of Object.entries(PlotNames))
      if (byId(id).value) parts.push(`${name}=${escape(byId(id).value)}`);
    parts.push('run');
    return `${location.origin}${location.pathname}?${parts.join('&')}`;
  }

  function addName(row, name) {
    const select = byId(`sweep-name-${row}`);
    if (![...select.options].some((option) => option.value === name)) select.add(new Option(name, name));
  }

  function newWorker() {
    const entry = {worker: new Worker('experiment_worker.js'), held: 0};
    entry.worker.onmessage = (event) => fromWorker(entry, event.data);
    entry.worker.onerror = (event) => {
      say(`A worker failed: ${event.message}`);
      if (!sweep || sweep.over) return;
      if (sweep.files) {
        finish('stopped');
      } else {
        sweep.over = true;
        stopPool();
        setState('');
      }
    };
    return entry;
  }

  // The first worker alone, then the rest once it has loaded the module:
  // they find it in the browser's cache instead of all fetching it at once.
  function addWorker() {
    const entry = newWorker();
    pool.push(entry);
    entry.worker.postMessage(sweep.preparing);
  }

  function stopPool() {
    for (const entry of pool) entry.worker.terminate();
    pool = [];
  }

  // The files' rows in run order, kept as Blobs a piece at a time, so that
  // what the page holds of a long experiment is the files themselves.
  function newFiles(headers) {
    return headers.map((header) => ({pieces: [header], rows: [], blob: null}));
  }

  function append(file, text) {
    if (text === '') return;
    file.rows.push(text);
    if (file.rows.length >= RowsPerPiece) {
      file.pieces.push(new Blob(file.rows));
      file.rows = [];
    }
  }

  function fileBlob(file) {
    return new Blob([...file.pieces, ...file.rows], {type: 'text/csv'});
  }

  // Starts the experiment: the first worker reads it; the others then read it too and take runs.
  function start(experiment) {
    stopPool();
    clearResults();
    sweep = {
      experiment,
      workers: experiment.workers || defaultWorkers(),
      preparing: {
        type: 'prepare',
        args: experiment.options.map(([name, value]) => `--${name}=${value}`),
        files: experiment.files,
      },
      size: 0,
      next: 0,
      joined: 0,
      waiting: new Map(),
      paused: false,
      over: false,
      files: null,
      startedAt: 0,
      workMs: 0,
      progressAt: 0,
      plot: null,
    };
    setState('starting');
    say('');
    relink();
    addWorker();
  }

  // The link of the experiment on screen, with the plot as it is drawn.
  function relink() {
    if (!sweep) return;
    const address = link(sweep.experiment);
    byId('sweep-link').value = address;
    byId('sweep-link-note').textContent =
      address.length > LongestLink
        ? `This link is ${address.length} characters long, more than the ${LongestLink} a browser is sure to take: send the plan or scenario as a file with the command instead.`
        : '';
  }

  function prepared(entry, message) {
    entry.ready = true;
    if (sweep.files === null) {
      sweep.size = message.size;
      sweep.inputs = message.inputs;
      sweep.files = newFiles(message.headers);
      let command = `${message.command} --out ${FileNames[0]}`;
      if (sweep.experiment.rounds) command += ` --rounds ${FileNames[1]}`;
      if (sweep.experiment.roundMetrics) command += ` --round-metrics ${FileNames[2]}`;
      sweep.command = command;
      byId('sweep-command').textContent = command;
      sweep.startedAt = performance.now();
      sweep.columns = message.headers[0].split('\n')[1].split(',');
      Plot.begin(sweep);
      setState('running');
    }
    handOut(entry);
  }

  function handOut(entry) {
    if (!sweep || sweep.over || !entry.ready) return;
    while (!sweep.paused && entry.held < QueuedPerWorker && sweep.next < sweep.size &&
      sweep.next - sweep.joined < AheadPerWorker * pool.length) {
      ++entry.held;
      entry.worker.postMessage({
        type: 'run',
        number: sweep.next++,
        rounds: sweep.experiment.rounds,
        roundMetrics: sweep.experiment.roundMetrics,
      });
    }
  }

  function ran(entry, message) {
    --entry.held;
    if (!sweep || sweep.over) return;
    sweep.waiting.set(message.number, message.rows);
    sweep.workMs += message.ms;
    while (sweep.waiting.has(sweep.joined)) {
      const rows = sweep.waiting.get(sweep.joined);
      sweep.waiting.delete(sweep.joined);
      for (let f = 0; f < 3; ++f) append(sweep.files[f], rows[f]);
      Plot.add(rows[0]);
      ++sweep.joined;
    }
    if (sweep.joined === sweep.size) return finish('done');
    for (const other of pool) handOut(other);
    if (performance.now() - sweep.progressAt > ProgressMs) showProgress();
  }

  function showProgress() {
    sweep.progressAt = performance.now();
    const seconds = (performance.now() - sweep.startedAt) / 1000;
    const rate = seconds > 0 ? sweep.joined / seconds : 0;
    const left = rate > 0 ? (sweep.size - sweep.joined) / rate : Infinity;
    byId('sweep-progress').value = sweep.size ? sweep.joined / sweep.size : 0;
    byId('sweep-progress-text').textContent =
      `${sweep.joined} of ${sweep.size} runs done, ${rate.toFixed(1)} runs a second` +
      (sweep.joined < sweep.size && Number.isFinite(left) ? `, about ${Math.ceil(left)} s left` : '');
    Plot.draw();
  }

  function pause() {
    if (!sweep || sweep.over) return;
    sweep.paused = !sweep.paused;
    setState(sweep.paused ? 'paused' : 'running');
    if (!sweep.paused) for (const entry of pool) handOut(entry);
  }

  // Stopped, the files hold the runs joined so far, which groupsim-cli sweep --resume finishes.
  function finish(state) {
    sweep.over = true;
    // From the first run handed out to the last joined, for the page's benchmark.
    document.body.dataset.sweepMs = (performance.now() - sweep.startedAt).toFixed(1);
    if (state === 'stopped') stopPool();
    showProgress();
    offerFiles(state);
    setState(state);
    if (sweep.experiment.repeat) Repeat.offer();
    if (state === 'done') analyse();
  }

  function offerFiles(state) {
    for (const url of fileUrls) URL.revokeObjectURL(url);
    fileUrls = [];
    const partial = state === 'stopped' ? '.partial' : '';
    const wanted = [true, sweep.experiment.rounds, sweep.experiment.roundMetrics];
    for (let f = 0; f < 3; ++f) {
      const anchor = byId(DownloadIds[f]);
      anchor.hidden = !wanted[f];
      if (!wanted[f]) continue;
      const url = URL.createObjectURL(fileBlob(sweep.files[f]));
      fileUrls.push(url);
      anchor.href = url;
      anchor.download = FileNames[f] + partial;
    }
    byId('sweep-resume').textContent =
      state === 'stopped'
        ? `Finish it with: groupsim-cli sweep --resume ${FileNames[0]}.partial (with the downloads in one folder)`
        : '';
  }

  function clearResults() {
    for (const id of [...DownloadIds, 'download-analysis']) byId(id).hidden = true;
    byId('sweep-resume').textContent = '';
    byId('sweep-analysis').replaceChildren();
    byId('sweep-analysis-command').textContent = '';
    byId('sweep-progress-text').textContent = '';
    byId('sweep-progress').value = 0;
  }

  // The analysis of groupsim-cli analyze, for a design or a plan: the
  // bootstrap seeded with the sweep's seed, as the command shown is.
  async function analyse() {
    const isDesign = sweep.experiment.options.some(([name]) => name === 'design' || name === 'plan');
    if (!isDesign || pool.length === 0) return;
    const seed = sweep.experiment.options.find(([name]) => name === 'seed')[1];
    sweep.analysisCommand = `groupsim-cli analyze ${FileNames[0]} --seed ${seed}`;
    const csv = await fileBlob(sweep.files[0]).text();
    pool[0].worker.postMessage({type: 'analyze', csv, seed: Number(seed)});
  }

  function analysed(message) {
    if (message.message) {
      say(`The analysis: ${message.message}`);
      return;
    }
    byId('sweep-analysis-command').textContent = sweep.analysisCommand;
    if (analysisUrl) URL.revokeObjectURL(analysisUrl);
    analysisUrl = URL.createObjectURL(new Blob([message.csv], {type: 'text/csv'}));
    const anchor = byId('download-analysis');
    anchor.href = analysisUrl;
    anchor.hidden = false;
    Analysis.show(message.csv, byId('sweep-analysis'));
  }

  function fromWorker(entry, message) {
    if (!sweep) return;
    if (message.type === 'ready' && pool.length === 1) while (pool.length < sweep.workers) addWorker();
    if (message.type === 'prepared') prepared(entry, message);
    else if (message.type === 'ran') ran(entry, message);
    else if (message.type === 'analysis') analysed(message);
    else if (message.type === 'refused' || message.type === 'failed') {
      if (sweep.over) return;
      say(message.message);
      // A run that fails stops the experiment as Stop does: its files hold the runs before it.
      if (message.type === 'failed') return finish('stopped');
      sweep.over = true;
      stopPool();
      setState('');
    }
  }

  // "Repeat": the single run's settings, N times with per-run seeds from its seed.
  function repeat() {
    const run = settingsRun();
    const options = [];
    const files = [];
    let seed = null;
    for (const [name, value] of run.options) {
      if (name === 'seed') seed = value;
      else if (name === 'scenario') {
        options.push(['scenario', ScenarioName]);
        files.push({name: ScenarioName, text: run.scenario.text});
      } else options.push([name, value]);
    }
    options.push(['replications', byId('sweep-repeat-count').value.trim() || '10']);
    options.push(['seed', seed]);
    start({options, files, rounds: false, roundMetrics: false, workers: Number(byId('sweep-workers').value), repeat: true});
  }

  function build() {
    const section = byId('experiment');
    const names = ['', 'condition', 'threshold', 'impact', 'play-mode', 'world', 'vacancy', 'max-rounds'];
    const nameOptions = names.map((name) => `<option value="${name}">${name || '—'}</option>`).join('');
    const rows = Array.from(
      {length: VariedRows},
      (_, row) =>
        `<div class="sweep-varied"><select id="sweep-name-${row}" aria-label="Setting ${row + 1} that varies">${nameOptions}</select>` +
        `<input type="text" id="sweep-values-${row}" aria-label="Its values" placeholder="0.1,0.5 or 0.05:2.0:0.05 or 0..2"></div>`,
    ).join('');
    const workerOptions = Array.from({length: MaxWorkers}, (_, k) => `<option>${k + 1}</option>`).join('');
    section.insertAdjacentHTML(
      'beforeend',
      `<summary><h2 id="experiment-title">Experiment</h2></summary>
      <form id="sweep-form" onsubmit="return false">
        <fieldset aria-describedby="describe-sweep-varies"><legend>What varies</legend>${rows}
          <p class="description" id="describe-sweep-varies">Each as groupsim-cli sweep takes it: values separated by commas, all, START:STOP:STEP, or LOW..HIGH with a design.</p>
          <label>Design <select id="sweep-design"><option value="">none</option>${Designs.map((d) => `<option>${d}</option>`).join('')}</select></label>
          <label>Points <input type="text" id="sweep-design-size" size="6" value="64" aria-label="The design's size"></label>
          <label>Design seed <input type="text" id="sweep-design-seed" size="10" placeholder="the seed"></label>
          <label>Or a plan <textarea id="sweep-plan" rows="3" placeholder="threshold,vacancy&#10;0.1,0.05"></textarea></label>
          <label>Scenario <textarea id="sweep-scenario" rows="2" placeholder="a scenario file's text"></textarea></label>
        </fieldset>
        <fieldset aria-describedby="describe-sweep-runs"><legend>Runs</legend>
          <label>Replications <input type="text" id="sweep-replications" size="6" value="1" inputmode="numeric"></label>
          <label>Seeds <select id="sweep-seeds"><option>per-run</option><option>common</option></select></label>
          <label>Base seed <input type="text" id="sweep-seed" size="10" placeholder="chosen at random" inputmode="numeric"></label>
          <label><input type="checkbox" id="sweep-with-rounds" checked> rounds file</label>
          <label><input type="checkbox" id="sweep-with-round-metrics" checked> round metrics</label>
          <label>Workers <select id="sweep-workers">${workerOptions}</select></label>
          <p class="description" id="describe-sweep-runs">Each setting and design point runs the replications; per-run seeds give every run its own seed from the base seed, common seeds give replication r of every setting the same one. The page runs on as many workers as the browser has cores, at most ${MaxWorkers}, and at most
            100000 runs and 500000000 world cells over all runs; a larger experiment is for groupsim-cli sweep.</p>
        </fieldset>
        <p><button type="button" id="sweep-start" title="Runs the experiment set above">Start</button> <button type="button" id="sweep-pause" disabled title="Holds the experiment after the runs under way, or lets it go on">Pause</button>
          <button type="button" id="sweep-stop" disabled title="Ends the experiment: its files hold the runs done so far, which groupsim-cli sweep --resume finishes">Stop</button>
          <label>Repeat the run's settings <input type="text" id="sweep-repeat-count" size="4" value="10" aria-label="Times" title="How many runs Repeat makes, each with its own seed"> times</label>
          <button type="button" id="sweep-repeat" title="Runs the single run's settings that many times, with a table of the final counts and measures">Repeat</button></p>
      </form>
      <p><progress id="sweep-progress" value="0"></progress> <span id="sweep-progress-text" aria-live="polite"></span></p>
      <p id="sweep-message" role="alert"></p>
      <p><code id="sweep-command"></code></p>
      <ul class="sweep-downloads">
        <li><a id="download-sweep-runs" hidden>Runs file</a></li>
        <li><a id="download-sweep-rounds" hidden>Rounds file</a></li>
        <li><a id="download-sweep-round-metrics" hidden>Round metrics</a></li>
        <li><a id="download-analysis" download="analysis.csv" hidden>Analysis</a></li>
      </ul>
      <p id="sweep-resume"></p>
      <p><input type="text" id="sweep-link" readonly aria-label="Link to this experiment" size="60" title="The address that runs this experiment again">
        <span id="sweep-link-note" role="status"></span></p>
      <div id="sweep-plot-controls">
        <label>Output <select id="sweep-output" title="The column of the runs file drawn upwards"></select></label>
        <label>Input <select id="sweep-input" title="The setting that varies, drawn across"></select></label>
        <label>Second input <select id="sweep-input-2" title="A second setting: the plot becomes a map of the mean"></select></label>
        <button type="button" id="sweep-plot-png" title="Saves the plot as a PNG picture">PNG</button> <button type="button" id="sweep-plot-svg" title="Saves the plot as an SVG drawing">SVG</button>
      </div>
      <div id="sweep-plot"></div>
      <div id="sweep-repeat-table"></div>
      <p><code id="sweep-analysis-command"></code></p>
      <div id="sweep-analysis"></div>`,
    );
    byId('sweep-workers').value = String(defaultWorkers());
    byId('sweep-start').addEventListener('click', () => start(formExperiment()));
    byId('sweep-pause').addEventListener('click', pause);
    byId('sweep-stop').addEventListener('click', () => {
      if (sweep && !sweep.over) finish('stopped');
    });
    byId('sweep-repeat').addEventListener('click', repeat);
    Plot.wire();
    setState('');
  }

  function init() {
    build();
    const params = new URLSearchParams(location.search);
    if (params.has('sweep') && fromAddress(location.search)) start(formExperiment());
  }

  return {init, relink};
})();

// The live plot: an output of the runs file against an input, each run a
// point and the mean of each value with a band of its spread (mean ± one
// standard deviation); for two inputs, a heat map of the mean.
const Plot = (() => {
  let sweep = null;
  let points = [];  // each joined run's row, its cells as numbers (NaN for text)
  let plot = null;
  let dirty = false;

  const byId = (id) => document.getElementById(id);

  function csvFields(line) {
    const fields = [];
    let field = '';
    let quoted = false;
    for (let i = 0; i < line.length; ++i) {
      const c = line[i];
      if (quoted) {
        if (c === '"' && line[i + 1] === '"') {
          field += '"';
          ++i;
        } else if (c === '"') quoted = false;
        else field += c;
      } else if (c === '"') quoted = true;
      else if (c === ',') {
        fields.push(field);
        field = '';
      } else field += c;
    }
    fields.push(field);
    return fields;
  }

  function fill(select, names, chosen) {
    select.replaceChildren(...names.map((name) => new Option(name || '—', name)));
    if (names.includes(chosen)) select.value = chosen;
  }

  function begin(given) {
    sweep = given;
    points = [];
    const columns = sweep.columns;
    const firstOutput = columns.indexOf('like_share');
    // The final measures, the groups' final counts and the phases' rounds.
    const outputs = columns.filter(
      (name, k) => k >= firstOutput || /^group_\d+$/.test(name) || name === 'move_rounds' || name === 'change_rounds',
    );
    const inputs = sweep.inputs.map((input) => input.column).filter((name) => columns.includes(name));
    const wanted = (id) => byId(id).dataset.wanted;
    fill(byId('sweep-output'), outputs, wanted('sweep-output') || 'like_share');
    fill(byId('sweep-input'), inputs, wanted('sweep-input') || inputs[0]);
    fill(byId('sweep-input-2'), ['', ...inputs], wanted('sweep-input-2') || '');
    byId('sweep-plot').replaceChildren();
    plot = null;
    byId('sweep-repeat-table').replaceChildren();
  }

  function add(row) {
    const fields = csvFields(row.replace(/\n$/, ''));
    if (sweep.experiment.repeat) Repeat.add(sweep, fields);
    // Numbers only: the plot's figures of a long experiment stay a few bytes a column.
    points.push(Float64Array.from(fields, Number));
    dirty = true;
  }

  // Each value of the input with its runs' outputs: mean, spread and the points.
  function grouped() {
    const input = sweep.columns.indexOf(byId('sweep-input').value);
    const output = sweep.columns.indexOf(byId('sweep-output').value);
    const byValue = new Map();
    for (const fields of points) {
      const x = Number(fields[input]);
      const y = Number(fields[output]);
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      if (!byValue.has(x)) byValue.set(x, []);
      byValue.get(x).push(y);
    }
    const xs = [...byValue.keys()].sort((a, b) => a - b);
    return xs.map((x) => {
      const ys = byValue.get(x);
      const mean = ys.reduce((s, y) => s + y, 0) / ys.length;
      const sd = Math.sqrt(ys.reduce((s, y) => s + (y - mean) ** 2, 0) / Math.max(1, ys.length - 1));
      return {x, ys, mean, low: mean - sd, high: mean + sd};
    });
  }

  function heat() {
    const a = sweep.columns.indexOf(byId('sweep-input').value);
    const b = sweep.columns.indexOf(byId('sweep-input-2').value);
    const output = sweep.columns.indexOf(byId('sweep-output').value);
    const cells = new Map();
    for (const fields of points) {
      const key = `${fields[a]}\t${fields[b]}`;
      const y = Number(fields[output]);
      if (!Number.isFinite(y)) continue;
      const cell = cells.get(key) ?? {x: fields[a], y: fields[b], sum: 0, n: 0};
      cell.sum += y;
      cell.n += 1;
      cells.set(key, cell);
    }
    return [...cells.values()].map((cell) => ({...cell, mean: cell.sum / cell.n}));
  }

  const Width = 640;
  const Height = 320;

  function draw() {
    if (!sweep || !dirty) return;
    dirty = false;
    if (byId('sweep-input').value === '') return;
    const host = byId('sweep-plot');
    if (byId('sweep-input-2').value !== '') {
      plot?.destroy?.();
      plot = null;
      host.innerHTML = svg();
      return;
    }
    const groups = grouped();
    const most = groups.reduce((m, g) => Math.max(m, g.ys.length), 0);
    const xs = groups.map((g) => g.x);
    const data = [xs, groups.map((g) => g.mean), groups.map((g) => g.low), groups.map((g) => g.high)];
    const series = [
      {},
      {label: 'mean', stroke: '#1f4e9c', width: 2},
      {label: 'mean − sd', stroke: '#9db3d9', width: 1},
      {label: 'mean + sd', stroke: '#9db3d9', width: 1},
    ];
    for (let r = 0; r < Math.min(most, 50); ++r) {
      data.push(groups.map((g) => g.ys[r] ?? null));
      series.push({label: r === 0 ? 'runs' : '', stroke: '#c0504d', width: 0, points: {show: true, size: 4, fill: '#c0504d'}, paths: () => null});
    }
    if (typeof uPlot !== 'function') {
      host.innerHTML = svg();
      return;
    }
    if (plot && plot.series.length === series.length) {
      plot.setData(data);
      return;
    }
    plot?.destroy();
    host.replaceChildren();
    plot = new uPlot(
      {
        width: Width,
        height: Height,
        series,
        bands: [{series: [3, 2], fill: 'rgba(31, 78, 156, 0.15)'}],
        scales: {x: {time: false}},
        axes: [{label: byId('sweep-input').value}, {label: byId('sweep-output').value}],
        legend: {show: false},
      },
      data,
      host,
    );
  }

  // The plot as SVG, drawn from the same figures: points, mean and band, or the heat map's cells.
  function svg() {
    const m = 40;
    const parts = [];
    const two = byId('sweep-input-2').value !== '';
    const scale = (values) => {
      const lo = Math.min(...values);
      const hi = Math.max(...values);
      return {lo, hi, at: (v, size) => (hi === lo ? size / 2 : ((v - lo) / (hi - lo)) * size)};
    };
    const w = Width - 2 * m;
    const h = Height - 2 * m;
    if (two) {
      const cells = heat();
      if (cells.length === 0) return '';
      const xs = [...new Set(cells.map((c) => c.x))].sort((a, b) => a - b);
      const ys = [...new Set(cells.map((c) => c.y))].sort((a, b) => a - b);
      const z = scale(cells.map((c) => c.mean));
      const cw = w / xs.length;
      const ch = h / ys.length;
      for (const cell of cells) {
        const t = z.hi === z.lo ? 0.5 : (cell.mean - z.lo) / (z.hi - z.lo);
        const colour = `rgb(${Math.round(255 - 200 * t)},${Math.round(255 - 150 * t)},${Math.round(255 - 60 * t)})`;
        parts.push(
          `<rect x="${(m + xs.indexOf(cell.x) * cw).toFixed(1)}" y="${(m + h - (ys.indexOf(cell.y) + 1) * ch).toFixed(1)}" width="${cw.toFixed(1)}" height="${ch.toFixed(1)}" fill="${colour}"><title>${cell.x}, ${cell.y}: ${cell.mean}</title></rect>`,
        );
      }
      parts.push(`<text x="${m}" y="${Height - 8}">${byId('sweep-input').value} ${xs[0]} … ${xs.at(-1)}</text>`);
      parts.push(`<text x="4" y="${m - 8}">${byId('sweep-input-2').value} ${ys[0]} … ${ys.at(-1)}; mean ${byId('sweep-output').value} ${z.lo.toFixed(3)} … ${z.hi.toFixed(3)}</text>`);
    } else {
      const groups = grouped();
      if (groups.length === 0) return '';
      const x = scale(groups.map((g) => g.x));
      const y = scale(groups.flatMap((g) => [...g.ys, g.low, g.high]));
      const px = (v) => (m + x.at(v, w)).toFixed(1);
      const py = (v) => (m + h - y.at(v, h)).toFixed(1);
      const band = [...groups.map((g) => `${px(g.x)},${py(g.high)}`), ...groups.reverse().map((g) => `${px(g.x)},${py(g.low)}`)];
      groups.reverse();
      parts.push(`<polygon points="${band.join(' ')}" fill="rgba(31,78,156,0.15)"/>`);
      for (const g of groups) for (const v of g.ys) parts.push(`<circle cx="${px(g.x)}" cy="${py(v)}" r="2" fill="#c0504d"/>`);
      parts.push(`<polyline points="${groups.map((g) => `${px(g.x)},${py(g.mean)}`).join(' ')}" fill="none" stroke="#1f4e9c" stroke-width="2"/>`);
      parts.push(`<text x="${m}" y="${Height - 8}">${byId('sweep-input').value} ${x.lo} … ${x.hi}</text>`);
      parts.push(`<text x="4" y="${m - 8}">${byId('sweep-output').value} ${y.lo.toFixed(3)} … ${y.hi.toFixed(3)}</text>`);
    }
    return (
      `<svg xmlns="http://www.w3.org/2000/svg" width="${Width}" height="${Height}" font-family="sans-serif" font-size="12">` +
      `<rect width="${Width}" height="${Height}" fill="white"/><rect x="${m}" y="${m}" width="${w}" height="${h}" fill="none" stroke="#888"/>` +
      `${parts.join('')}</svg>`
    );
  }

  function save(blob, name) {
    const anchor = document.createElement('a');
    anchor.href = URL.createObjectURL(blob);
    anchor.download = name;
    anchor.click();
    setTimeout(() => URL.revokeObjectURL(anchor.href), 1000);
  }

  function wire() {
    for (const id of ['sweep-output', 'sweep-input', 'sweep-input-2'])
      byId(id).addEventListener('change', () => {
        dirty = true;
        plot?.destroy?.();
        plot = null;
        byId('sweep-plot').replaceChildren();
        draw();
        Experiment.relink();
      });
    byId('sweep-plot-svg').addEventListener('click', () => save(new Blob([svg()], {type: 'image/svg+xml'}), 'plot.svg'));
    byId('sweep-plot-png').addEventListener('click', () => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = Width;
        canvas.height = Height;
        canvas.getContext('2d').drawImage(image, 0, 0);
        canvas.toBlob((blob) => save(blob, 'plot.png'));
      };
      image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg())}`;
    });
  }

  return {begin, add, draw, wire, svg};
})();

// "Repeat": the final counts and measures of each run, with their means, for a class's hand-in.
const Repeat = (() => {
  const byId = (id) => document.getElementById(id);
  let shown = [];  // the columns shown, by index
  let sums = [];
  let count = 0;
  let lines = [];  // the table as CSV, a line a run

  function add(sweep, fields) {
    const table = byId('sweep-repeat-table');
    if (count === 0 || table.childElementCount === 0) {
      const columns = sweep.columns;
      shown = columns
        .map((name, k) => [name, k])
        .filter(([name]) => ['replication', 'seed', 'like_share', 'interface'].includes(name) || /^group_\d+$/.test(name))
        // The groups that the run has: the columns of the others are empty.
        .filter(([name, k]) => !name.startsWith('group_') || fields[k] !== '');
      sums = shown.map(() => 0);
      count = 0;
      lines = [shown.map(([name]) => name).join(',')];
      const header = `<tr>${shown.map(([name]) => `<th scope="col">${name}</th>`).join('')}</tr>`;
      table.innerHTML = `<table id="sweep-repeat-rows"><thead>${header}</thead><tbody></tbody><tfoot></tfoot></table>` +
        '<p><a id="download-repeat" download="repeat.csv">Table as CSV</a></p>';
    }
    const cells = shown.map(([, k]) => fields[k]);
    shown.forEach(([name], i) => {
      if (name !== 'replication' && name !== 'seed') sums[i] += Number(cells[i]) || 0;
    });
    ++count;
    const body = table.querySelector('tbody');
    body.insertAdjacentHTML('beforeend', `<tr>${cells.map((cell) => `<td>${cell}</td>`).join('')}</tr>`);
    lines.push(cells.join(','));
    table.querySelector('tfoot').innerHTML = `<tr>${means().map((cell) => `<td>${cell}</td>`).join('')}</tr>`;
  }

  function means() {
    return shown.map(([name], i) =>
      name === 'replication' ? 'mean' : name === 'seed' ? '' : String(+(sums[i] / count).toPrecision(6)),
    );
  }

  // The table as CSV once the runs are in, its means on the last line.
  function offer() {
    const anchor = byId('download-repeat');
    if (!anchor) return;
    anchor.href = URL.createObjectURL(new Blob([`${[...lines, means().join(',')].join('\n')}\n`], {type: 'text/csv'}));
  }

  return {add, offer};
})();

// The analysis of groupsim-cli analyze as a table and a bar chart with intervals.
const Analysis = (() => {
  function show(csv, host) {
    const lines = csv.split('\n').filter((line) => line !== '');
    const header = lines[0].split(',');
    const rows = lines.slice(1).map((line) => line.split(','));
    const table =
      `<table id="sweep-analysis-table"><thead><tr>${header.map((name) => `<th scope="col">${name}</th>`).join('')}</tr></thead><tbody>` +
      // Four decimals, as the command's aligned table; the download keeps every digit.
      rows.map((row) => `<tr>${row.map((cell, k) => `<td>${k >= 4 && cell !== '' ? Number(cell).toFixed(4) : cell}</td>`).join('')}</tr>`).join('') +
      '</tbody></table>';
    const bars = rows.filter((row) => row[1] !== '' && row[4] !== '');
    const barHeight = 16;
    const left = 260;
    const width = 360;
    const values = bars.flatMap((row) => [Number(row[4]), Number(row[5] || row[4]), Number(row[6] || row[4]), 0]);
    const lo = Math.min(...values);
    const hi = Math.max(...values);
    const at = (v) => left + (hi === lo ? 0 : ((v - lo) / (hi - lo)) * width);
    const marks = bars.map((row, i) => {
      const y = 10 + i * (barHeight + 4);
      const v = Number(row[4]);
      const parts = [
        `<text x="4" y="${y + 12}">${row[0]} ${row[1]} ${row[3]}</text>`,
        `<rect x="${Math.min(at(0), at(v)).toFixed(1)}" y="${y}" width="${Math.abs(at(v) - at(0)).toFixed(1)}" height="${barHeight}" fill="#7f9fd3"/>`,
      ];
      if (row[5] !== '' && row[6] !== '')
        parts.push(`<line x1="${at(Number(row[5])).toFixed(1)}" x2="${at(Number(row[6])).toFixed(1)}" y1="${y + barHeight / 2}" y2="${y + barHeight / 2}" stroke="#222" stroke-width="2"/>`);
      return parts.join('');
    });
    const height = 20 + bars.length * (barHeight + 4);
    host.innerHTML =
      table +
      `<svg id="sweep-analysis-chart" xmlns="http://www.w3.org/2000/svg" width="${left + width + 20}" height="${height}" font-family="sans-serif" font-size="11">` +
      `<line x1="${at(0)}" x2="${at(0)}" y1="0" y2="${height}" stroke="#888"/>${marks.join('')}</svg>`;
  }
  return {show};
})();

document.addEventListener('DOMContentLoaded', () => Experiment.init());
